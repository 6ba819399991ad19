# The scripted players (music, spotify) and their MPRIS script host.
target_sources(lumasong_sources PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scripthost.h
  ${CMAKE_CURRENT_LIST_DIR}/scriptqueue.cpp ${CMAKE_CURRENT_LIST_DIR}/scriptqueue.h
  ${CMAKE_CURRENT_LIST_DIR}/fieldlinereader.cpp ${CMAKE_CURRENT_LIST_DIR}/fieldlinereader.h
  ${CMAKE_CURRENT_LIST_DIR}/playerscripts.cpp ${CMAKE_CURRENT_LIST_DIR}/playerscripts.h
  ${CMAKE_CURRENT_LIST_DIR}/applescriptplayer.cpp ${CMAKE_CURRENT_LIST_DIR}/applescriptplayer.h
  ${CMAKE_CURRENT_LIST_DIR}/mprisscript.cpp ${CMAKE_CURRENT_LIST_DIR}/mprisscript.h
  ${CMAKE_CURRENT_LIST_DIR}/mprisfieldline.cpp ${CMAKE_CURRENT_LIST_DIR}/mprisfieldline.h
  ${CMAKE_CURRENT_LIST_DIR}/mprisscripthost.cpp ${CMAKE_CURRENT_LIST_DIR}/mprisscripthost.h
)

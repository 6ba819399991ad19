# The artwork store (cover thumbnails) and the play history.
target_sources(lumasong_sources PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coverdownload.cpp ${CMAKE_CURRENT_LIST_DIR}/coverdownload.h
  ${CMAKE_CURRENT_LIST_DIR}/coverfile.cpp ${CMAKE_CURRENT_LIST_DIR}/coverfile.h
  ${CMAKE_CURRENT_LIST_DIR}/coverthumbnail.cpp ${CMAKE_CURRENT_LIST_DIR}/coverthumbnail.h
  ${CMAKE_CURRENT_LIST_DIR}/artworkstore.cpp ${CMAKE_CURRENT_LIST_DIR}/artworkstore.h
  ${CMAKE_CURRENT_LIST_DIR}/historyfile.cpp ${CMAKE_CURRENT_LIST_DIR}/historyfile.h
  ${CMAKE_CURRENT_LIST_DIR}/history.cpp ${CMAKE_CURRENT_LIST_DIR}/history.h
)
# Pictures are decoded and encoded with Qt's image readers and writers.
target_link_libraries(lumasong_sources PUBLIC Qt6::Gui)

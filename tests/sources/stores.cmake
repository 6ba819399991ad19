# The artwork store and the play history: covers from any bytes, the store
# against a local cover server and a scripted player, the history on a clock
# the test moves, and the kept fuzz inputs replayed.
add_library(lumasong_cover_peers STATIC
  ${PROJECT_SOURCE_DIR}/tests/peers/coverserver.cpp ${PROJECT_SOURCE_DIR}/tests/peers/coverserver.h
  ${PROJECT_SOURCE_DIR}/tests/peers/peerrequest.h)
target_include_directories(lumasong_cover_peers PUBLIC ${PROJECT_SOURCE_DIR}/tests/peers)
target_link_libraries(lumasong_cover_peers PUBLIC Qt6::Network)
lumasong_test(tst_covers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_covers.cpp ${CMAKE_CURRENT_LIST_DIR}/testpictures.h
  LIBS lumasong_sources)
lumasong_test(tst_artworkstore NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_artworkstore.cpp ${CMAKE_CURRENT_LIST_DIR}/testpictures.h
          ${CMAKE_CURRENT_LIST_DIR}/fakescripthost.h
  LIBS lumasong_sources lumasong_cover_peers)
lumasong_test(tst_history
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_history.cpp
  LIBS lumasong_sources)
lumasong_test(tst_storescorpus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_storescorpus.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz/storesfuzzinputs.h
  LIBS lumasong_sources)
target_compile_definitions(tst_storescorpus PRIVATE STORES_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus")
if(LUMASONG_FUZZ)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
endif()
lumasong_test(tst_storesfeed NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_storesfeed.cpp ${CMAKE_CURRENT_LIST_DIR}/testpictures.h
  LIBS lumasong_server lumasong_sources lumasong_cover_peers)
lumasong_test(tst_stores_e2e NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_stores_e2e.cpp ${CMAKE_CURRENT_LIST_DIR}/testpictures.h
  LIBS lumasong_player_peers lumasong_test_support lumasong_cover_peers Qt6::Network)

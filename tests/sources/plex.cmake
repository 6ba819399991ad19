# Plex source and the secret store.
lumasong_test(tst_secretstore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_secretstore.cpp
          ${PROJECT_SOURCE_DIR}/tests/peers/secretservicedaemon.cpp ${PROJECT_SOURCE_DIR}/tests/peers/secretservicedaemon.h
  LIBS lumasong_sources)
lumasong_test(tst_plexsource
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_plexsource.cpp
  LIBS lumasong_sources)
lumasong_test(tst_plexhttp NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_plexhttp.cpp
          ${PROJECT_SOURCE_DIR}/tests/peers/fakeplexserver.cpp ${PROJECT_SOURCE_DIR}/tests/peers/fakeplexserver.h
  LIBS lumasong_sources Qt6::Network)
lumasong_test(tst_plex_e2e NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_plex_e2e.cpp
          ${PROJECT_SOURCE_DIR}/tests/peers/fakeplexserver.cpp ${PROJECT_SOURCE_DIR}/tests/peers/fakeplexserver.h
          ${PROJECT_SOURCE_DIR}/tests/peers/secretservicedaemon.cpp ${PROJECT_SOURCE_DIR}/tests/peers/secretservicedaemon.h
  LIBS lumasong_test_support Qt6::Network Qt6::DBus Qt6::Gui)
target_compile_definitions(tst_plex_e2e PRIVATE LUMASONG_BINARY="$<TARGET_FILE:lumasong>")

# The scripted players: unit tables, a fake script host, a real MPRIS player
# (mpv + mpv-mpris) on a private session bus, and the binary end to end.
lumasong_test(tst_playerfields
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerfields.cpp
  LIBS lumasong_sources)
lumasong_test(tst_playerscripted
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerscripted.cpp ${CMAKE_CURRENT_LIST_DIR}/fakescripthost.h
          ${CMAKE_CURRENT_LIST_DIR}/controlanswers.h
  LIBS lumasong_sources)
add_library(lumasong_player_peers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/playerbus.cpp ${CMAKE_CURRENT_LIST_DIR}/playerbus.h)
target_include_directories(lumasong_player_peers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lumasong_player_peers PUBLIC lumasong_sources lumasong_private_bus Qt6::DBus)
lumasong_test(tst_playermpris NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playermpris.cpp
  LIBS lumasong_player_peers)
lumasong_test(tst_player_e2e NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_player_e2e.cpp
  LIBS lumasong_player_peers lumasong_test_support Qt6::Network)

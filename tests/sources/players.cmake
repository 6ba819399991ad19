# The scripted players: unit tables, a fake script host, a real MPRIS player
# (mpv + mpv-mpris) on a private session bus, and the binary end to end.
lumasong_test(tst_playerfields
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerfields.cpp
  LIBS lumasong_sources)
lumasong_test(tst_playerscripted
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playerscripted.cpp ${CMAKE_CURRENT_LIST_DIR}/fakescripthost.h
  LIBS lumasong_sources)

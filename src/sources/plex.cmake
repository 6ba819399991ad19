# Plex source and the secret store (keyring over libsecret, file fallback).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_sources(lumasong_sources PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/itemsecretstore.cpp ${CMAKE_CURRENT_LIST_DIR}/itemsecretstore.h
  ${CMAKE_CURRENT_LIST_DIR}/boundedcall.cpp ${CMAKE_CURRENT_LIST_DIR}/boundedcall.h
  ${CMAKE_CURRENT_LIST_DIR}/libsecretstore.cpp ${CMAKE_CURRENT_LIST_DIR}/libsecretstore.h
  ${CMAKE_CURRENT_LIST_DIR}/filesecretstore.cpp ${CMAKE_CURRENT_LIST_DIR}/filesecretstore.h
  ${CMAKE_CURRENT_LIST_DIR}/secretstorechooser.cpp ${CMAKE_CURRENT_LIST_DIR}/secretstorechooser.h
  ${CMAKE_CURRENT_LIST_DIR}/echooff.cpp ${CMAKE_CURRENT_LIST_DIR}/echooff.h
  ${CMAKE_CURRENT_LIST_DIR}/plextokencommand.cpp ${CMAKE_CURRENT_LIST_DIR}/plextokencommand.h
  ${CMAKE_CURRENT_LIST_DIR}/plexsource.cpp ${CMAKE_CURRENT_LIST_DIR}/plexsource.h)
target_link_libraries(lumasong_sources PRIVATE PkgConfig::LIBSECRET)

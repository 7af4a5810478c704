# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_TYPING_GAME_BINDIR STREQUAL "games")
  message(FATAL_ERROR
    "The Debian package needs the binary in /usr/games; make it with scripts/package "
    "(this build tree installs it to ${CPACK_TYPING_GAME_BINDIR}).")
endif()

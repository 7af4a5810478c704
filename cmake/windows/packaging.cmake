# The Windows game: the executable with everything it needs beside it (Qt's
# libraries, its Windows platform plugin and style, the MinGW runtime), made
# into a per-user NSIS installer and a portable zip by CPack.

install(TARGETS typing-game RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
# Qt looks for its plugins beside the executable as well.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
foreach(style QModernWindowsStylePlugin QWindowsVistaStylePlugin)
  if(TARGET Qt6::${style})
    install(FILES $<TARGET_FILE:Qt6::${style}> DESTINATION styles)
  endif()
endforeach()

# The compiler's runtime, which Qt's libraries and the game link.
foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    find_file(found ${library} PATHS ${CMAKE_FIND_ROOT_PATH} PATH_SUFFIXES lib bin NO_CACHE)
  endif()
  if(NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler's runtime library ${library} was not found")
  endif()
  install(FILES ${found} DESTINATION .)
  unset(found)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/third_party/pinyin-pro-LICENSE DESTINATION licenses)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME typing-game)
set(CPACK_PACKAGE_VENDOR "打字游戏 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME typing-game-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "打字游戏")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY typing-game)
set(CPACK_STRIP_FILES ON)
# The installer's script is the game's own (cmake/windows/NSIS.template.in):
# per user, without administrator rights, a 64-bit program.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_PACKAGE_NAME "打字游戏")
set(CPACK_NSIS_DISPLAY_NAME "打字游戏")
set(CPACK_NSIS_URL_INFO_ABOUT ${TYPING_GAME_HOMEPAGE_URL})
set(TYPING_GAME_NSIS_ICON ${TYPING_GAME_ICON})
set(TYPING_GAME_NSIS_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
include(CPack)

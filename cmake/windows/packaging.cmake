# The Windows game: the executable with everything it needs beside it (Qt's
# libraries, its Windows platform plugin and style, the MinGW runtime), made
# into a per-user NSIS installer and a portable zip by CPack.

install(TARGETS typing-game RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
# Qt looks for its plugins beside the executable as well: the Windows
# platform and the Windows 10 and 11 style.
set(qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
install(FILES ${qt_plugins}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_plugins}/styles/qmodernwindowsstyle.dll DESTINATION styles)

# The compiler's runtime (cmake/windows/runtime.cmake).
install(FILES ${TYPING_GAME_MINGW_RUNTIME} DESTINATION .)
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
# per user, without administrator rights, a 64-bit program. Only CPACK_
# variables reach it.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_PACKAGE_NAME "打字游戏")
set(CPACK_NSIS_DISPLAY_NAME "打字游戏")
set(CPACK_NSIS_URL_INFO_ABOUT ${TYPING_GAME_HOMEPAGE_URL})
set(CPACK_TYPING_GAME_ICON ${TYPING_GAME_ICON})
set(CPACK_TYPING_GAME_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
include(CPack)

# What a desktop, a software centre and Debian need besides the program: the
# AppStream metadata, a manual page, the package's copyright and changelog, and
# the Debian package itself (cpack -G DEB; scripts/package runs it).

include(GNUInstallDirs)

set(TYPING_GAME_MAINTAINER "打字游戏 developers <typing-game@example.org>"
    CACHE STRING "The package's maintainer: Name <address>")
# The day of the release that project()'s VERSION names; they move together.
set(TYPING_GAME_RELEASE_DATE 2026-12-12)

execute_process(
  COMMAND date -u -R -d "${TYPING_GAME_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE TYPING_GAME_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "date could not read the release date ${TYPING_GAME_RELEASE_DATE}")
endif()

set(typing_package_dir ${CMAKE_CURRENT_BINARY_DIR}/package-files)
configure_file(${PROJECT_SOURCE_DIR}/data/${TYPING_GAME_APP_ID}.metainfo.xml.in
               ${typing_package_dir}/${TYPING_GAME_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/typing-game.6.in ${typing_package_dir}/typing-game.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/package/changelog.in ${typing_package_dir}/changelog @ONLY)
# The copyright file carries the licence of the data compiled into the game.
configure_file(${PROJECT_SOURCE_DIR}/data/package/copyright.in ${typing_package_dir}/copyright.head @ONLY)
file(READ ${typing_package_dir}/copyright.head copyright_head)
file(READ ${PROJECT_SOURCE_DIR}/third_party/pinyin-pro-LICENSE copyright_pinyin)
file(CONFIGURE OUTPUT ${typing_package_dir}/copyright
     CONTENT "${copyright_head}${copyright_pinyin}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/third_party/pinyin-pro-LICENSE)

# Debian wants both compressed with gzip -9 and no time stamp (-n), so the
# package comes out the same from the same sources.
foreach(name typing-game.6 changelog)
  add_custom_command(
    OUTPUT ${typing_package_dir}/${name}.gz
    COMMAND gzip -9 -n -c ${typing_package_dir}/${name} > ${typing_package_dir}/${name}.gz
    DEPENDS ${typing_package_dir}/${name}
    VERBATIM)
endforeach()
add_custom_target(typing_package_files ALL
  DEPENDS ${typing_package_dir}/typing-game.6.gz ${typing_package_dir}/changelog.gz)

install(FILES ${typing_package_dir}/${TYPING_GAME_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${typing_package_dir}/typing-game.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# Debian's place for a native package's copyright and changelog.
install(FILES ${typing_package_dir}/copyright ${typing_package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/typing-game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME typing-game)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typing game for learners of Chinese characters")
set(CPACK_PACKAGE_DESCRIPTION [[
A random Simplified Chinese character falls down a black canvas; type it
with your pinyin input method (fcitx5, IBus, ...) before it reaches the
bottom. Every correct answer is logged with its time and the next character
starts at once; Enter skips a character you do not know and the record shows
its pinyin. The game speeds up as it goes, and when it is over it sums up
your answers and times.

The characters come from GB2312, the set of everyday Simplified Chinese
characters. The game's texts are in Chinese.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TYPING_GAME_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a font that covers Simplified Chinese every character is an empty box.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# Characters are typed through a pinyin input method; desktops bring their own.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fcitx5-chinese-addons | ibus-libpinyin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian puts a game's binary in /usr/games: scripts/package configures with
# CMAKE_INSTALL_BINDIR=games, and cpack refuses a DEB from a tree that does not.
set(CPACK_TYPING_GAME_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_checks.cmake)
include(CPack)

# The compiler's runtime libraries, which Qt's libraries and the game's
# programs link: TYPING_GAME_MINGW_RUNTIME lists their paths.
set(TYPING_GAME_MINGW_RUNTIME "")
foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    find_file(found ${library} PATHS ${CMAKE_FIND_ROOT_PATH} PATH_SUFFIXES lib bin NO_CACHE)
  endif()
  if(NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler's runtime library ${library} was not found")
  endif()
  list(APPEND TYPING_GAME_MINGW_RUNTIME ${found})
  unset(found)
endforeach()

# SDL2 as the sound output and the window host use it: its headers, options and definitions only,
# the library itself loaded at run time when a sound device or a window is wanted, so that a game
# in a terminal without sound maps none of it.
#
# quillmar_find_sdl2(): makes SDL2::SDL2 in the calling folder when SDL2 is there (its CMake files,
# else pkg-config); imported targets belong to the folder that finds them, so each folder asks.
# quillmar_use_sdl2_headers(TARGET): gives TARGET what compiling against SDL2 needs.
macro(quillmar_find_sdl2)
  find_package(SDL2 CONFIG QUIET)
  if(NOT TARGET SDL2::SDL2)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
    endif()
    if(TARGET PkgConfig::SDL2)
      add_library(SDL2::SDL2 ALIAS PkgConfig::SDL2)
    endif()
  endif()
endmacro()

function(quillmar_use_sdl2_headers target)
  target_include_directories(${target} PRIVATE
                             $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(${target} PRIVATE
                             $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_COMPILE_DEFINITIONS>)
endfunction()

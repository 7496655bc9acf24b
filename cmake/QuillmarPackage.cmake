# The Debian package is made by cmake/make-deb.sh (`make package`) from a build configured for it
# (QUILLMAR_PACKAGE_BUILD, Debian's hardening flags) and staged with `cmake --install`. What it
# needs from the build is written here: the control file without the fields that are only known
# once the programs are built (Depends, Installed-Size), and the version.
set(QUILLMAR_DEB_ARCHITECTURE "")
find_program(QUILLMAR_DPKG dpkg)
if(QUILLMAR_DPKG)
  execute_process(COMMAND ${QUILLMAR_DPKG} --print-architecture
                  OUTPUT_VARIABLE QUILLMAR_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/control.in
               ${PROJECT_BINARY_DIR}/debian/control.in @ONLY)

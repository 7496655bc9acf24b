# The Debian package, made by CPack from the install rules (`make package`). The libraries it needs
# (ncursesw, SDL2, the C++ runtime) come from dpkg-shlibdeps, which reads them off the programs, so
# Depends always matches what was linked. man-db is recommended for F1 on a help page.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmar developers <quillmar@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "football trivia quiz for one to four players in a terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "Players share one keyboard on an 80 x 25 text screen, in colour or monochrome.\n\
Each turn spins for the value of a question, shows its four answers, then\n\
gives twenty seconds to press the right letter. Ten rounds make a game; the\n\
five best scores are kept. Tools to write question banks and pictures come\n\
with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound output loads SDL2 when the game opens the sound device, so dpkg-shlibdeps cannot see
# it; without the library the game plays silently.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, man-db")
include(CPack)

# The desktop entry: the game in a terminal window, from the menus of a desktop.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/quillmar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

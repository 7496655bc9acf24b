# The desktop entry and its icon: the game in a window of its own (started from a menu it has no
# terminal, so it opens the window), with the football of the title screen in the hicolor theme.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/quillmar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/quillmar-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quillmar.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/quillmar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Sources of share/, relative to share/.
list(APPEND SHARE_SOURCES
    CopyMark.cpp
    ExportRules.cpp
    GitShareLocation.cpp
    GitSharing.cpp
    ShareRules.cpp
)
list(APPEND SHARE_VIEW_SOURCES
    CanvasShareMenu.cpp
    CanvasShareMenuExport.cpp
    DocumentStatusView.cpp
    DocumentWorkspaceView.cpp
    GitShareButton.cpp
    PopoverApplicationShortcuts.cpp
    ShareRepositoryPage.cpp
    ShareViewStyle.cpp
    ShareWebPage.cpp
)

# Sources of cloud/views, relative to cloud/.
list(APPEND CLOUD_VIEW_SOURCES
    views/CloudDocumentsSheet.cpp
    views/CloudSaveStatus.cpp
    views/CloudViewStyle.cpp
)

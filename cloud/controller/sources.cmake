# Sources of cloud/controller, relative to cloud/.
list(APPEND CLOUD_SOURCES
    controller/CloudDocumentController.cpp
)

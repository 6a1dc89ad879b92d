# Sources of cloud/account, relative to cloud/.
list(APPEND CLOUD_SOURCES
    account/CloudDocuments.cpp
    account/CloudEncoding.cpp
    account/CloudHandBack.cpp
    account/CloudRecords.cpp
    account/CloudURL.cpp
    account/MorvexCloud.cpp
    account/MorvexCloudDocuments.cpp
    account/MorvexCloudRequests.cpp
    account/MorvexCloudSignIn.cpp
    account/MorvexCloudVault.cpp
)

# The web origin the account uses until the user picks another one.
set(MORVEX_CLOUD_DEFAULT_ORIGIN "https://morvex.app" CACHE STRING "Built-in cloud web origin")
set_source_files_properties(account/MorvexCloud.cpp PROPERTIES
    COMPILE_DEFINITIONS "MORVEX_CLOUD_DEFAULT_ORIGIN=\"${MORVEX_CLOUD_DEFAULT_ORIGIN}\"")

# Compiled on its own: batched with its neighbours, GCC 12 inlines far enough
# into std::expected<json> to report a value as maybe uninitialized that the
# error branch has already returned from.
set_source_files_properties(account/MorvexCloudDocuments.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

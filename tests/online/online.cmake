# Online content: addresses, ranges, descriptors, package checks, downloads and installs.
mirra_add_test(NAME online_address_test LABEL unit SOURCES OnlineAddressTest.cpp LIBS mirra_online)
mirra_add_test(NAME online_package_test LABEL unit SOURCES PackageTest.cpp LIBS mirra_online ZLIB::ZLIB)
mirra_add_test(NAME online_download_test LABEL unit SOURCES DownloadTest.cpp LIBS mirra_online Qt6::Network Qt6::Test)
# The content site written by mirra-content and installed from by mirra-online (both from the build).
mirra_add_test(NAME online_site_test LABEL unit SOURCES SiteTest.cpp LIBS mirra_online Qt6::Network)

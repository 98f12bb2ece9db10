#include <gtest/gtest.h>

#include "connectors/Box/CBoxClient.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/OneDrive/COneDriveClient.h"

namespace {

// The shared clients make their token session from their own settings when
// first used: the address must be the default one, not one read from
// settings that were not made yet. (ctest runs each suite in a process of its
// own, so this is the clients' first use.)
TEST(CloudClientDefaults, TheTokenSessionStartsAtTheDefaultTokenAddress) {
    EXPECT_EQ(CBoxClient::shared().auth().tokenURL(), CBoxClient::Settings{}.apiBase + "/oauth2/token");
    EXPECT_EQ(CDropboxClient::shared().auth().tokenURL(), CDropboxClient::Settings{}.apiBase + "/oauth2/token");
    EXPECT_EQ(CGoogleDriveClient::shared().auth().tokenURL(), CGoogleDriveClient::Settings{}.tokenURL);
    EXPECT_EQ(COneDriveClient::shared().auth().tokenURL(), COneDriveClient::Settings{}.tokenURL);
}

}  // namespace

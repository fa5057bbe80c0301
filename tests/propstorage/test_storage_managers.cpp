#include <gtest/gtest.h>

#include "propstorage/PropStorageMan.h"

TEST(StorageManagers, RegistryRootNamesInHandleOrder)
{
    std::vector<std::string> Names;
    GetRegistryKeyValues([&](const std::string& Name) { Names.push_back(Name); });
    ASSERT_EQ(Names.size(), 7u);
    for (size_t i = 0; i < Names.size(); ++i) {
        int64_t Key = 0;
        ASSERT_TRUE(IdentToRegistryKey(Names[i], Key));
        EXPECT_EQ(Key, int64_t{HKEY_CLASSES_ROOT} + static_cast<int64_t>(i));
        std::string Back;
        ASSERT_TRUE(RegistryKeyToIdent(Key, Back));
        EXPECT_EQ(Back, Names[i]);
    }
    int64_t Key = 0;
    EXPECT_TRUE(IdentToRegistryKey("hkey_current_user", Key));
    EXPECT_EQ(Key, int64_t{HKEY_CURRENT_USER});
    std::string Ident;
    EXPECT_FALSE(RegistryKeyToIdent(HKEY_DYN_DATA + 1, Ident));
    EXPECT_FALSE(IdentToRegistryKey("HKEY_NOWHERE", Key));
}

TEST(StorageManagers, SetDefaultReturnsThePreviousManager)
{
    auto* First = new TRegPropStorageMan;
    EXPECT_EQ(SetDefaultPropStorageManager(First), nullptr);
    auto* Second = new TIniPropStorageMan;
    TPropStorageManager* Previous = SetDefaultPropStorageManager(Second);
    EXPECT_EQ(Previous, First);
    EXPECT_EQ(DefaultPropStorageManager(), Second);
    delete Previous;
    delete SetDefaultPropStorageManager(nullptr);
    EXPECT_EQ(DefaultPropStorageManager(), nullptr);
}

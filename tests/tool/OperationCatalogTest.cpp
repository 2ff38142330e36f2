/*
 * Pins the catalogue of operations: its size, its order, its lookups by name and code, and the
 * fixed codes and instance name used to reach the service.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {
namespace {

TEST(OperationCatalogTest, HoldsTheFortyTwoOperationsInCodeOrder) {
    const std::vector<Operation>& all = operations();
    ASSERT_EQ(all.size(), 42u);
    // Codes run from 1 without gaps, so index 12 holds code 13.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].code, i + 1) << all[i].name;
    EXPECT_EQ(all.front().name, "debug");
    EXPECT_EQ(all.back().name, "setBlackWhiteMode");
}

TEST(OperationCatalogTest, FindsOperationsByNameAndCode) {
    const Operation* byName = findOperation("getSupportModes");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->code, 13u);
    EXPECT_EQ(byName->result, AidlType::IntArray);
    ASSERT_EQ(byName->params.size(), 2u);
    EXPECT_EQ(byName->params[1].name, "type");
    // Both lookups must return the same entry, not equal copies.
    EXPECT_EQ(findOperation(13u), byName);
    // Names are case-sensitive, and 43 is the first code past the last operation.
    EXPECT_EQ(findOperation("getsupportmodes"), nullptr);
    EXPECT_EQ(findOperation(43u), nullptr);
}

TEST(OperationCatalogTest, KnowsTheMetaCodesAndTheInstance) {
    EXPECT_EQ(interfaceVersionCode(), 0xffffffu);
    EXPECT_EQ(interfaceHashCode(), 0xfffffeu);
    EXPECT_EQ(instanceName(), "vendor.display.output.IDisplayOutputManager/default");
}

}  // namespace
}  // namespace displayoutputctl

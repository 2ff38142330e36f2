/*
 * Holds the operation guide and the catalogue to each other. The first test walks both lists, so
 * that each guide has one operation with the same parameters in the same order and each operation
 * has a guide. The second checks that the rule for reading a result suits the type the operation
 * returns.
 */
#include <gtest/gtest.h>

#include <set>

#include "displayoutputctl/OperationGuide.h"

namespace displayoutputctl {
namespace {

// The guide is kept by hand; the catalogue comes from the interface. They must agree.
TEST(OperationGuideTest, CoversEveryOperationWithItsOwnParameters) {
    std::set<std::string_view> guided;
    for (const OperationGuide& guide : operationGuides()) {
        // insert reports false in second when the name was already there, which exposes a
        // duplicate guide.
        EXPECT_TRUE(guided.insert(guide.operation).second) << guide.operation << " twice";
        const Operation* operation = findOperation(guide.operation);
        ASSERT_NE(operation, nullptr) << guide.operation << " is not in the interface";
        // Must stop the test on a mismatch, because the loop below uses one index for both
        // parameter lists.
        ASSERT_EQ(guide.params.size(), operation->params.size()) << guide.operation;
        for (size_t i = 0; i < guide.params.size(); ++i) {
            EXPECT_EQ(guide.params[i].name, operation->params[i].name) << guide.operation;
            EXPECT_FALSE(guide.params[i].meaning.empty()) << guide.operation;
            // Names and ranges are only for numbers.
            if (guide.params[i].kind != ValueKind::Plain || guide.params[i].range) {
                EXPECT_EQ(operation->params[i].type, AidlType::Int) << guide.operation;
            }
        }
        EXPECT_FALSE(guide.summary.empty()) << guide.operation;
    }
    for (const Operation& operation : operations()) {
        EXPECT_NE(guideFor(operation.name), nullptr) << operation.name << " has no guide";
    }
}

TEST(OperationGuideTest, RulesFitTheResultTypes) {
    for (const OperationGuide& guide : operationGuides()) {
        const AidlType result = findOperation(guide.operation)->result;
        // Every rule except None demands a type other than Void, so an operation that returns
        // nothing can only have the rule None.
        switch (guide.rule) {
            case ResultRule::None:
                EXPECT_EQ(result, AidlType::Void) << guide.operation;
                break;
            case ResultRule::Status:
            case ResultRule::ValueOrError:
            case ResultRule::OutputValue:
                EXPECT_EQ(result, AidlType::Int) << guide.operation;
                break;
            case ResultRule::ThreeValues:
                EXPECT_EQ(result, AidlType::IntArray) << guide.operation;
                break;
            case ResultRule::Value:
                EXPECT_NE(result, AidlType::Void) << guide.operation;
                break;
        }
        // Every setter and configHdcp answers a status; no getter does.
        const bool setter =
                guide.operation.rfind("set", 0) == 0 || guide.operation.rfind("config", 0) == 0;
        // Comparing the two truth values checks both directions: a setter without the Status rule
        // fails, and so does a getter that has it.
        EXPECT_EQ(guide.rule == ResultRule::Status, setter) << guide.operation;
    }
}

}  // namespace
}  // namespace displayoutputctl

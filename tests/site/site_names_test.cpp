#include "site_names.hpp"

#include <gtest/gtest.h>

namespace quorvel::site {
namespace {

// The tool refuses every instance name the launcher would refuse, with the launcher's reason.
TEST(SiteNames, AnInstanceNameMustNameAFolderOfItsOwnInsideTheRoot) {
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {"My Pack", true}, {"packs/one", true}, {"", false},     {".", false},      {"./", false},
        {" . ", false},    {"a/../..", false},  {"/abs", false}, {"C:pack", false}, {std::string("a\0b", 3), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!instance_name_problem(c.name).has_value(), c.accepted);
    }
    EXPECT_TRUE(instance_name_problem("./").value_or("").starts_with("the launcher refuses it: "));
}

}  // namespace
}  // namespace quorvel::site

#include <string_view>

#include <gtest/gtest.h>

#include "platform/adodb/driver/SqlState.h"

namespace {

TEST(SqlStateTest, KindOfEachClass)
{
    using Kind = DatabaseErrorKind;
    struct Case {
        std::string_view state;
        Kind kind;
    };
    const Case cases[] = {
        {"08001", Kind::Connection},
        {"08S01", Kind::Connection},
        {"28P01", Kind::Connection},
        {"23505", Kind::Constraint},
        {"23502", Kind::Constraint},
        {"23000", Kind::Constraint},
        {"42601", Kind::Syntax},
        {"42P01", Kind::Syntax},
        {"42S02", Kind::Syntax},
        {"25006", Kind::ReadOnly},
        {"25001", Kind::Other},
        {"40001", Kind::Serialization},
        {"40P01", Kind::Serialization},
        {"40002", Kind::Constraint},
        {"40003", Kind::Other},
        {"55P03", Kind::Busy},
        {"57P01", Kind::Connection},
        {"57014", Kind::Other},
        {"22001", Kind::Other},
        {"HY000", Kind::Other},
        {"", Kind::Other},
        {"23", Kind::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adodb::sqlStateKind(c.state), c.kind) << c.state;
}

}  // namespace

/*
 * Checks two ways of reading JSON text: taking typed members from one object through StrictObject,
 * and parsing a whole value with parse_json_value. StrictObject judges a member when it is asked
 * for, and a failed member inside the reader function turns the result of read_strict_object into
 * nullopt. For parse_json_value the caller chooses the depth limit and whether repeated names are
 * refused.
 */
#include "shell/strict_json.h"

#include <gtest/gtest.h>

namespace tl::shell {
namespace {

struct Record {
  std::string name;
  std::string role;
  std::optional<bool> flag;
  // Lets the tables compare whole optional records, with nullopt for a text that was refused.
  bool operator==(const Record&) const = default;
};

std::optional<Record> read_record(const std::string& text) {
  return read_strict_object<Record>(text, [](const StrictObject& o) {
    // Covers the three kinds of member: a required text, a text with a default and a boolean that
    // stays nullopt when absent. No case gives the role "none", so seeing it means that the
    // default was used.
    return Record{o.text("name"), o.optional_text("role", "none"), o.optional_boolean("flag")};
  });
}

// The member "x" is null and repeated but is not asked for, so it does no harm. For an optional
// member, null is not the same as absent and is refused.
TEST(StrictObject, RecordsReadOnlyWhenEveryAskedMemberIsGivenOnceWithItsType) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<Record> expected;
  } cases[] = {
      {"all members", R"({"name":"n","role":"r","flag":true})", Record{"n", "r", true}},
      {"optional members absent", R"({"name":"n"})", Record{"n", "none", std::nullopt}},
      {"ignored members of any kind, repeated too",
       R"({"x":null,"x":[1,{"a":1,"a":2}],"name":"n"})", Record{"n", "none", std::nullopt}},
      {"white space around", " \r\n\t{\"name\":\"n\"} \n", Record{"n", "none", std::nullopt}},
      {"required member missing", R"({"role":"r"})", std::nullopt},
      {"required member twice", R"({"name":"a","name":"b"})", std::nullopt},
      {"optional member twice", R"({"name":"n","role":"a","role":"a"})", std::nullopt},
      {"optional member null", R"({"name":"n","role":null})", std::nullopt},
      {"wrong type", R"({"name":1})", std::nullopt},
      {"boolean as text", R"({"name":"n","flag":"true"})", std::nullopt},
      {"text after the object", R"({"name":"n"}])", std::nullopt},
      {"a second object", R"({"name":"n"} {"name":"n"})", std::nullopt},
      {"not an object", R"(["name"])", std::nullopt},
      {"invalid UTF-8", "{\"name\":\"\xff\"}", std::nullopt},
      {"HTML", "<!DOCTYPE html><p>hello</p>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_record(c.text), c.expected) << c.what;
}

TEST(StrictObject, ValueRefusesNullAndRepeats) {
  // Parsing succeeds in spite of the repeated "c"; the error comes when that member is read.
  auto object = StrictObject::parse(R"({"a":[1],"b":null,"c":1,"c":2})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->value("a"), nlohmann::json::array({1}));
  EXPECT_THROW(object->value("b"), StrictReadError);
  EXPECT_THROW(object->value("c"), StrictReadError);
  EXPECT_THROW(object->value("d"), StrictReadError);
  // A null member is present for has() although value() refuses it.
  EXPECT_TRUE(object->has("b"));
}

TEST(ParseJsonValue, AcceptsOneValueWithinTheDepthLimit) {
  // Depth counts arrays and objects: "[[1]]" has two levels, and the number inside adds none.
  EXPECT_EQ(parse_json_value(" [[1]] ", 2), nlohmann::json::parse("[[1]]"));
  EXPECT_FALSE(parse_json_value("[[[1]]]", 2));
  // The empty innermost object counts too, which makes three levels.
  EXPECT_FALSE(parse_json_value("{\"a\":{\"b\":{}}}", 2));
  EXPECT_TRUE(parse_json_value("{\"a\":{\"b\":{}}}", 3));
  // Without Repeats::refuse, the later of two equal names wins.
  EXPECT_EQ(parse_json_value(R"({"a":1,"a":2})"), nlohmann::json::parse(R"({"a":2})"));
  EXPECT_FALSE(parse_json_value("1 2"));
  EXPECT_EQ(parse_json_value("\"x\"").value(), "x");
}

// Names are compared within one object. In {"a":{"a":1},"a":2} the inner "a" is no repeat, but the
// last one is, so the outer names must still be known after the nested object ends.
TEST(ParseJsonValue, RefusingRepeatsRefusesANameGivenTwiceInAnyObject) {
  struct Case {
    const char* what;
    const char* text;
    bool readable;
  } cases[] = {
      {"names given once, null members", R"({"a":null,"b":{"a":1,"c":[{"a":2},{"a":3}]}})", true},
      {"one name in sibling objects", R"([{"a":1},{"a":2}])", true},
      {"top level", R"({"a":1,"a":1})", false},
      {"nested object", R"({"a":{"b":1,"b":2}})", false},
      {"object in an array", R"({"a":[1,{"b":null,"b":null}]})", false},
      {"repeat after a nested object", R"({"a":{"a":1},"a":2})", false},
      {"text after the value", R"({"a":1} 1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_value(c.text, 0, Repeats::refuse).has_value(), c.readable) << c.what;
  }
  // Refusing repeats must not change what is read: null members and arrays come out as in a plain
  // parse.
  EXPECT_EQ(parse_json_value(R"({"a":null,"b":[1]})", 0, Repeats::refuse),
            nlohmann::json::parse(R"({"a":null,"b":[1]})"));
  // The depth limit holds in this mode as well.
  EXPECT_FALSE(parse_json_value("[[[1]]]", 2, Repeats::refuse));
}

}  // namespace
}  // namespace tl::shell

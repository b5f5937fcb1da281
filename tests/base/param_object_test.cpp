// Parameters: the 16-bit key, conversions by type, accessor parameters and the not-found listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/user_exception.h"
#include "base/param_object.h"

namespace {

// Text goes in through SetParam, and the tests check the bound field itself or the text GetParam
// gives back. The class binds its own public members, so both ends of a conversion are visible. An
// object built strict throws CUserException for a name it cannot set; one built with false returns
// false instead. Values and the change counter last as long as the object, so each test builds its
// own.
class Params : public CParamObject {
public:
    explicit Params(bool strict = true) : CParamObject(strict) {
        // Default member initialisers run before the constructor body, so the fields bound here
        // already hold their starting values although they are declared further down.
        BindInt("Count", &count);
        BindFloat("XScale", &scale);
        BindString("Texture", &texture);
        BindBool("Bilinear", &bilinear);
        // The callback counts whole assignments, not components: two SetParam calls on Pos leave
        // changes at 2.
        BindVector("Pos", position, [this] { ++changes; });
        AddAccessorParam(
            0, [this] { return std::to_string(accessed); },
            [this](const std::string& value) {
                // std::stoi throws on text without a leading number, whereas the bound integer
                // Count stores 0 for "x7".
                accessed = std::stoi(value);
                return true;
            },
            "Zoom");
        // Added after Zoom and with a higher number, yet expected before it in the listing, which
        // sorts accessors by name.
        AddAccessorParam(1, nullptr, nullptr, "Alpha");
    }
    std::string Describe() const override { return "Near test.txt(3) - CParams - p"; }

    int32_t count = -5;
    float scale = -5.0f;
    std::string texture = "none";
    bool bilinear = true;
    // Starting at 9 makes the zero expected in the fourth component proof that SetParam cleared
    // it.
    float position[4] = {9, 9, 9, 9};
    int changes = 0;
    int accessed = 0;
};

TEST(ParamKey, IsTheSwappedModbusChecksum) {
    // The usual check value of CRC-16/MODBUS for this string is 0x4B37; the key has its two bytes
    // exchanged.
    EXPECT_EQ(ParamKey("123456789"), 0x374B);
    EXPECT_EQ(ParamKey("StartTime"), 0x025C);
    EXPECT_NE(ParamKey("starttime"), ParamKey("StartTime"));
}

TEST(ParamObject, ConvertsTextByType) {
    struct Case {
        const char* name;
        const char* text;
        const char* stored;
    } cases[] = {
        {"Count", "  -12abc", "-12"}, {"Count", "x7", "0"},          {"Count", "+3", "3"},
        {"XScale", "1.5e2x", "150.00"}, {"XScale", "-.25", "-0.25"}, {"XScale", "abc", "0.00"},
        {"Texture", " a b ", " a b "},  {"Bilinear", "Yes", "Yes"},  {"Bilinear", "1", "Yes"},
        {"Bilinear", "yes", "No"},      {"Bilinear", "true", "No"},  {"Pos", "1,2,3", "1.00,2.00,3.00"},
    };
    for (const auto& c : cases) {
        Params params;
        // Text that does not convert still counts as set: "abc" for XScale returns true and stores
        // 0.
        EXPECT_TRUE(params.SetParam(c.name, c.text));
        EXPECT_EQ(params.GetParam(c.name), c.stored) << c.name << " = " << c.text;
    }
}

TEST(ParamObject, VectorTakesThreeComponentsAndClearsTheFourth) {
    Params params;
    params.SetParam("Pos", "1,2,3");
    EXPECT_EQ(params.position[0], 1.0f);
    EXPECT_EQ(params.position[2], 3.0f);
    EXPECT_EQ(params.position[3], 0.0f);
    params.SetParam("Pos", "4 5 6");  // only x is supplied
    EXPECT_EQ(params.position[0], 4.0f);
    EXPECT_EQ(params.changes, 2);
}

TEST(ParamObject, LastValueWinsAndAccessorsAreCalled) {
    Params params;
    params.SetParam("XScale", "2");
    params.SetParam("XScale", "3");
    EXPECT_EQ(params.scale, 3.0f);
    EXPECT_TRUE(params.SetParam("Zoom", "42"));
    EXPECT_EQ(params.accessed, 42);
    EXPECT_EQ(params.GetParam("Zoom"), "42");
}

TEST(ParamObject, UnknownNameListsDeclaredNames) {
    Params params;
    const char* unknown[] = {"xscale", "Missing", "Alpha"};  // Alpha is declared without a setter
    for (const char* name : unknown) {
        try {
            params.SetParam(name, "1");
            FAIL() << name;
        } catch (const CUserException& error) {
            // Accessor names in name order, then bound names in key order.
            std::string list;
            for (const char* declared : {"Alpha", "Zoom"}) list += std::string(" - ") + declared + "\r\n";
            std::string expected = std::string("Layer [Near test.txt(3) - CParams - p]\r\nCould not find Parameter [") +
                                   name + "]\r\n Available are : \r\n";
            // The accessor part is compared with literal text; the next check ties the remainder
            // to ListParams, so the order of the bound names can be tested on the listing alone.
            EXPECT_EQ(error.GetMessage().substr(0, expected.size() + list.size()), expected + list);
            EXPECT_EQ(error.GetMessage(), expected + params.ListParams());
        }
    }
    std::string listing = params.ListParams();
    size_t previous = 0;
    std::vector<uint16_t> keys;
    for (const char* bound : {"Count", "XScale", "Texture", "Bilinear", "Pos"}) keys.push_back(ParamKey(bound));
    std::sort(keys.begin(), keys.end());
    for (uint16_t key : keys) {
        for (const char* bound : {"Count", "XScale", "Texture", "Bilinear", "Pos"}) {
            if (ParamKey(bound) != key) continue;
            // The dash before the name and the line end after it make the search match a whole
            // entry, not part of a longer name.
            size_t at = listing.find(std::string(" - ") + bound + "\r\n");
            ASSERT_NE(at, std::string::npos);
            // Zero serves as the first previous position because the accessor entries come ahead
            // of the bound ones.
            EXPECT_GT(at, previous);
            previous = at;
        }
    }
}

TEST(ParamObject, NameSharingAKeyIsNotTheDeclaredParameter) {
    Params params;
    // Without a real collision the checks below would only repeat the unknown-name case. With it,
    // they show that the lookup compares the name as well as the key.
    ASSERT_EQ(ParamKey("fYB"), ParamKey("XScale"));
    EXPECT_THROW(params.SetParam("fYB", "9"), CUserException);
    EXPECT_EQ(params.scale, -5.0f);
    Params lenient(false);
    EXPECT_FALSE(lenient.SetParam("fYB", "9"));
    EXPECT_EQ(lenient.scale, -5.0f);
}

TEST(ParamObject, NonStrictObjectIgnoresUnknownNames) {
    Params params(false);
    EXPECT_FALSE(params.SetParam("Missing", "1"));
    EXPECT_FALSE(params.SetParam("Zoom", "1"));  // accessors are only searched by strict objects
}

TEST(ParamObject, DeclaringANameTwiceIsAProgrammingError) {
    Params params;
    float other = 0;
    EXPECT_THROW(params.BindFloat("Count", &other), CPlainError);
    // The clash counts across kinds: a bound name may not reuse an accessor's.
    EXPECT_THROW(params.BindFloat("Zoom", &other), CPlainError);
    EXPECT_THROW(params.AddAccessorParam(5, nullptr, nullptr, "Zoom"), CPlainError);
}

}  // namespace

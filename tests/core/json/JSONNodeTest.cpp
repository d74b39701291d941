/*
 * Exercises the JSON node type by building trees or parsing a fixed settings text, editing them,
 * and comparing the members or the written text with what is expected. Strings and keys can carry
 * a raw text beside their decoded value; the writer puts that raw text out as it stands, and
 * equality counts it, so many expectations spell it out. Nodes behave as values: an edit reaches a
 * document only once the changed node is set back into its parent. The deep-tree tests run on a
 * thread with a small stack, where recursion per level would crash.
 */
#include "core/json/JSONNode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JSONPrinting.h"
#include "SmallStack.h"
#include "core/json/JSONDocument.h"

namespace tovo {
namespace {

// With no indent the writer puts everything on one line without spaces, so expected texts can be
// written exactly.
std::string compact(const JSONNode& node) {
    return JSONDocument{node, std::nullopt, false}.serialized();
}

TEST(JSONNodeQuoted, EscapesAsTheWriterDoes) {
    // Control characters with a short escape use it; others such as byte 1 become four lowercase
    // hex digits.
    EXPECT_EQ(JSONNode::quoted("a\nb\"c\x01"), R"("a\nb\"c\u0001")");
    EXPECT_EQ(JSONNode::quoted("\b\t\n\f\r\\"), R"("\b\t\n\f\r\\")");
    // The length is passed because the text begins with a NUL, which would end a C string at once.
    EXPECT_EQ(JSONNode::quoted(std::string("\0\x1f", 2)), R"("\u0000\u001f")");
    // Slashes, characters beyond ASCII and byte 7F go through unescaped.
    EXPECT_EQ(JSONNode::quoted("/usr/bin/caf\u00e9 \U0001F600\x7F"),
              "\"/usr/bin/caf\u00e9 \U0001F600\x7F\"");
    EXPECT_EQ(JSONNode::quoted(""), R"("")");
}

TEST(JSONNodeBuild, CasesAndAccessors) {
    // The second argument is the raw text. Quoting the value afresh would give a plain "v", so the
    // escape in the output proves that the raw text was used.
    JSONNode string = JSONNode::string("v", R"("\u0076")");
    EXPECT_TRUE(string.isString());
    EXPECT_EQ(string.kind(), JSONNode::Kind::string);
    EXPECT_EQ(string.stringValue(), "v");
    EXPECT_EQ(string.raw(), R"("\u0076")");
    EXPECT_EQ(compact(string), R"("\u0076")");

    JSONNode built = JSONNode::string("line\nbreak");
    EXPECT_EQ(built.raw(), std::nullopt);
    EXPECT_EQ(compact(built), R"("line\nbreak")");

    JSONNode literal = JSONNode::literal("1e3");
    EXPECT_TRUE(literal.isLiteral());
    EXPECT_EQ(literal.literalText(), "1e3");
    // Asking for the content of another kind gives something empty instead of throwing; the checks
    // on elements, members and literalText below rely on the same rule.
    EXPECT_EQ(literal.stringValue(), "");
    EXPECT_EQ(JSONNode().literalText(), "null");
    EXPECT_EQ(JSONNode(), JSONNode::literal("null"));

    JSONNode array = JSONNode::array({literal, string});
    EXPECT_TRUE(array.isArray());
    EXPECT_EQ(array.elements(), (std::vector<JSONNode>{literal, string}));
    EXPECT_TRUE(array.members().empty());

    // The third field of a member is its raw key. Member "a" has none and gets its key quoted on
    // writing, while "b" is written with its escape.
    JSONNode object = JSONNode::object({{"a", array}, {"b", built, R"("\u0062")"}});
    EXPECT_TRUE(object.isObject());
    std::vector<JSONNode::Member> members = object.members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], JSONNode::Member("a", array));
    EXPECT_EQ(members[1].rawKey, R"("\u0062")");
    EXPECT_EQ(compact(object), R"({"a":[1e3,"\u0076"],"\u0062":"line\nbreak"})");
    EXPECT_TRUE(object.elements().empty());
    EXPECT_EQ(object.literalText(), "");
}

TEST(JSONNodeBuild, ValuesAndKeysAreRepairedAsUTF8AndRawTextsKept) {
    // Byte FF can't occur in UTF-8, so it becomes the replacement character U+FFFD when the node
    // is built, not only when it is written.
    JSONNode string = JSONNode::string("a\xFF");
    EXPECT_EQ(string.stringValue(), "a\uFFFD");
    EXPECT_EQ(compact(string), "\"a\uFFFD\"");
    JSONNode object = JSONNode::object({{"k\xC3", JSONNode()}});
    EXPECT_EQ(object.members()[0].key, "k\uFFFD");
    // These are the first two bytes of a three-byte character; the cut sequence gives one
    // replacement character, not one per byte.
    EXPECT_EQ(JSONNode::quoted("\xE2\x82"), "\"\uFFFD\"");
    EXPECT_EQ(JSONNode::string("x", "").raw(), "");  // present though empty
}

TEST(JSONNodeEquality, ComparesAllFieldsRawTextsIncluded) {
    EXPECT_EQ(JSONNode::string("a"), JSONNode::string("a"));
    EXPECT_NE(JSONNode::string("a"), JSONNode::string("a", R"("a")"));
    EXPECT_NE(JSONNode::string("a", R"("\u0061")"), JSONNode::string("a", R"("a")"));
    EXPECT_NE(JSONNode::string("1"), JSONNode::literal("1"));
    // Literals compare as text, so numbers that are equal in value still differ when they are
    // spelled differently.
    EXPECT_NE(JSONNode::literal("1.0"), JSONNode::literal("1"));
    EXPECT_NE(JSONNode::array(), JSONNode::object());
    EXPECT_NE(JSONNode::array({JSONNode()}), JSONNode::array({JSONNode(), JSONNode()}));
    EXPECT_NE(JSONNode::object({{"a", JSONNode()}}), JSONNode::object({{"b", JSONNode()}}));
    EXPECT_NE(JSONNode::object({{"a", JSONNode()}}),
              JSONNode::object({{"a", JSONNode(), R"("a")"}}));
    // Parsing fills in raw texts for keys and strings, so the built tree has to name them too or
    // the two would differ.
    EXPECT_EQ(JSONDocument::parse(R"({"a":[1,"x"]})").root,
              JSONNode::object(
                  {{"a", JSONNode::array({JSONNode::literal("1"), JSONNode::string("x", R"("x")")}),
                    R"("a")"}}));
}

// Five members, chosen for what an edit could spoil: a repeated key, a key spelled with an escape,
// and a number with a trailing zero. Tests address them by position: model 0, hooks 1, the two
// dups 2 and 3, the escaped key 4.
const char* const kSettings = R"({
  "model": "opus",
  "hooks": {
    "Stop": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "other"
          }
        ]
      }
    ]
  },
  "dup": 1,
  "dup": 2,
  "caf\u00e9": 1.50
})";

TEST(JSONNodeEditing, ValueFindsTheFirstMemberWithTheKey) {
    JSONNode root = JSONDocument::parse(kSettings).root;
    EXPECT_EQ(root.value("dup"), root.members()[2].value);
    EXPECT_EQ(root.value("dup")->literalText(), "1");
    // Lookup goes by the decoded key: the argument holds the character itself, while the document
    // spells it as an escape.
    EXPECT_EQ(root.value("caf\u00e9")->literalText(), "1.50");
    EXPECT_EQ(root.value("missing"), std::nullopt);
    EXPECT_EQ(root.value("model")->value("x"), std::nullopt);  // not an object
    EXPECT_EQ(JSONNode::array().value("a"), std::nullopt);
}

TEST(JSONNodeEditing, SetValueReplacesTheFirstMemberWhereItStands) {
    JSONDocument document = JSONDocument::parse(kSettings);
    // Only the first "dup" changes, the same one that value finds, so reading the key back gives
    // 3. The second keeps its 2, and the raw key stays.
    document.root.setValue(JSONNode::literal("3"), "dup");
    std::vector<JSONNode::Member> members = document.root.members();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[2], JSONNode::Member("dup", JSONNode::literal("3"), R"("dup")"));
    EXPECT_EQ(members[3].value.literalText(), "2");
    EXPECT_EQ(members[4].rawKey, R"("caf\u00e9")");
}

TEST(JSONNodeEditing, SetValueOfANewKeyAppendsItQuoted) {
    JSONDocument document = JSONDocument::parse(kSettings);
    document.root.setValue(JSONNode::string("a\"b"), "new\tkey");
    std::vector<JSONNode::Member> members = document.root.members();
    ASSERT_EQ(members.size(), 6u);
    // An appended member has no raw key or raw value; the writer escapes the tab and the quote
    // itself and follows the document's indentation.
    EXPECT_EQ(members.back(), JSONNode::Member("new\tkey", JSONNode::string("a\"b")));
    EXPECT_TRUE(document.serialized().ends_with(R"(
  "caf\u00e9": 1.50,
  "new\tkey": "a\"b"
})")) << document.serialized();
}

TEST(JSONNodeEditing, RemoveValueRemovesEveryMemberWithTheKey) {
    JSONDocument document = JSONDocument::parse(kSettings);
    // Both duplicates have to go, because if the second stayed, a lookup after the removal would
    // find 2. Five members become three.
    document.root.removeValue("dup");
    std::vector<JSONNode::Member> members = document.root.members();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "model");
    EXPECT_EQ(members[1].key, "hooks");
    EXPECT_EQ(members[2].key, "caf\u00e9");
    JSONNode before = document.root;
    document.root.removeValue("missing");
    EXPECT_EQ(document.root, before);
}

TEST(JSONNodeEditing, OnOtherNodesTheEditsDoNothing) {
    for (JSONNode node :
         {JSONNode::array({JSONNode()}), JSONNode::string("s"), JSONNode::literal("1")}) {
        JSONNode before = node;
        node.setValue(JSONNode(), "a");
        node.removeValue("a");
        EXPECT_EQ(node, before);
    }
}

TEST(JSONNodeEditing, UnchangedPartsKeepTheirTextAfterANestedEdit) {
    // The shape of a hook-file edit: take an event's array, append an entry, set it back.
    JSONDocument document = JSONDocument::parse(kSettings);
    // This is a copy of the member's value, so the edits below don't show in the document until
    // hooks is set back.
    JSONNode hooks = *document.root.value("hooks");
    std::vector<JSONNode> stop = hooks.value("Stop")->elements();
    stop.push_back(JSONNode::object({
        {"hooks", JSONNode::array({JSONNode::object({
                      {"type", JSONNode::string("command")},
                      {"command", JSONNode::string("tovo __hook claude-code")},
                  })})},
    }));
    // The inner object is updated first and then stored in the root; in the other order the root
    // would receive the old array.
    hooks.setValue(JSONNode::array(stop), "Stop");
    document.root.setValue(hooks, "hooks");
    EXPECT_EQ(document.serialized(), R"({
  "model": "opus",
  "hooks": {
    "Stop": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "other"
          }
        ]
      },
      {
        "hooks": [
          {
            "type": "command",
            "command": "tovo __hook claude-code"
          }
        ]
      }
    ]
  },
  "dup": 1,
  "dup": 2,
  "caf\u00e9": 1.50
})");
    // Taking it out again gives back the original text.
    stop.pop_back();
    // The first element of stop still has its raw texts and the keys were replaced in place, so
    // the output can match the original character for character.
    hooks.setValue(JSONNode::array(stop), "Stop");
    document.root.setValue(hooks, "hooks");
    EXPECT_EQ(document.serialized(), kSettings);
}

TEST(JSONNodeValueSemantics, EditsDoNotReachOtherCopies) {
    JSONDocument document = JSONDocument::parse(kSettings);
    JSONNode original = document.root;
    JSONNode copy = original;
    copy.setValue(JSONNode::literal("false"), "model");
    copy.removeValue("hooks");
    EXPECT_EQ(original, JSONDocument::parse(kSettings).root);
    EXPECT_EQ(copy.value("model")->literalText(), "false");
    EXPECT_EQ(original.value("model")->stringValue(), "opus");

    JSONNode hooks = *original.value("hooks");
    hooks.removeValue("Stop");
    EXPECT_EQ(original.value("hooks")->members().size(), 1u);

    std::vector<JSONNode::Member> members = original.members();
    // members() hands out copies. The edit of index 1, the hooks object, does add a member, but
    // only to the copy in this vector.
    members[0].value.setValue(JSONNode(), "x");  // a string: nothing happens
    members[1].value.setValue(JSONNode(), "x");
    EXPECT_EQ(original, JSONDocument::parse(kSettings).root);
}

TEST(JSONNodeValueSemantics, NodesOutliveTheirDocumentAndBuilders) {
    JSONNode model;
    JSONNode entry;
    {
        // The document and the built object end with this block, yet the nodes taken from them
        // must stay readable, raw text included.
        JSONDocument document = JSONDocument::parse(kSettings);
        model = *document.root.value("model");
        JSONNode object = JSONNode::object({{"k", JSONNode::string("v")}});
        entry = *object.value("k");
    }
    EXPECT_EQ(model.stringValue(), "opus");
    EXPECT_EQ(model.raw(), R"("opus")");
    EXPECT_EQ(entry.stringValue(), "v");
}

TEST(JSONNodeValueSemantics, AMovedFromNodeIsNull) {
    JSONNode node = JSONDocument::parse(kSettings).root;
    JSONNode taken = std::move(node);
    EXPECT_EQ(node, JSONNode());  // NOLINT(bugprone-use-after-move): the documented state
    EXPECT_EQ(taken.value("model")->stringValue(), "opus");
    // Assigns into a node that was itself moved from, which must make it fully usable again.
    node = std::move(taken);
    EXPECT_EQ(taken, JSONNode());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(node.members().size(), 5u);
}

TEST(JSONNodeValueSemantics, ASelfReferencingEditIsAnEditOfACopy) {
    JSONNode node = JSONNode::object({{"a", JSONNode::literal("1")}});
    // The argument is the very node being edited. The stored value must be its state before the
    // edit, otherwise the tree would contain itself.
    node.setValue(node, "self");
    EXPECT_EQ(compact(node), R"({"a":1,"self":{"a":1}})");
}

TEST(JSONNodeValueSemantics, RepeatedEditsLeaveNothingBehind) {
    // Each edit of a built object holds the owners of its children, not the object it replaced,
    // so a long run of edits keeps one version and destroys without a chain.
    JSONNode node = JSONNode::object();
    for (int i = 0; i < 100000; ++i) {
        node.setValue(JSONNode::literal(std::to_string(i)), i % 2 == 0 ? "even" : "odd");
        // On the first pass there is no "inner" yet, so it starts as an empty object. That places
        // it between "even" (pass 0) and "odd" (pass 1) in the final text.
        JSONNode inner = node.value("inner").value_or(JSONNode::object());
        inner.setValue(JSONNode::literal(std::to_string(i)), "i");
        node.setValue(inner, "inner");
    }
    EXPECT_EQ(compact(node), R"({"even":99998,"inner":{"i":99999},"odd":99999})");
}

// Trees the program builds may nest far deeper than the parser accepts; writing, comparing,
// copying and destroying them must not recurse per level. On a 256 KiB stack, 100,000 levels
// leave less than 3 bytes of stack per level.
TEST(JSONNodeDeepTrees, BuiltChainsFarBeyondTheParseLimitAreSafe) {
    runOnSmallStack(256 * 1024, [] {
        const int depth = 100000;
        JSONNode chain = JSONNode::literal("0");
        JSONNode twin = JSONNode::literal("0");
        for (int i = 0; i < depth; ++i) {
            chain = i % 2 == 0 ? JSONNode::array({chain}) : JSONNode::object({{"k", chain}});
            // The twin is built separately and shares no nodes with the chain, so comparing them
            // has to walk all the levels.
            twin = i % 2 == 0 ? JSONNode::array({twin}) : JSONNode::object({{"k", twin}});
        }
        EXPECT_EQ(chain, twin);
        JSONNode different = JSONNode::object({{"k", JSONNode::array({JSONNode::literal("1")})}});
        EXPECT_NE(chain, different);

        std::string written = compact(chain);
        // One byte for the 0, two for each of 50,000 arrays and six for each of 50,000 objects,
        // whose braces, quoted k and colon add up to six: 400,001 in all. The last pass, 99,999,
        // is odd, so the outermost level is an object.
        EXPECT_EQ(written.size(), 1 + 2 * 50000 + 6 * 50000);
        EXPECT_EQ(written.substr(0, 12), R"({"k":[{"k":[)");

        JSONNode copy = chain;
        // The copy still refers to the tree, so dropping this node must leave it intact.
        chain = JSONNode();
        EXPECT_EQ(copy, twin);
        copy = JSONNode();
        twin = JSONNode();  // the last references: destroyed without recursion
    });
}

TEST(JSONNodeDeepTrees, PrettyWritingOfABuiltTreeBeyondTheParseLimit) {
    // Pretty output grows with the square of the depth, so this one stays moderately deep.
    runOnSmallStack(64 * 1024, [] {
        const std::size_t depth = 5 * JSONDocument::kMaxDepth;
        JSONNode chain = JSONNode::literal("0");
        for (std::size_t i = 0; i < depth; ++i)
            chain = JSONNode::array({chain});
        std::string written = JSONDocument{chain, "\t", true}.serialized();
        // One byte for the 0, two brackets and two line breaks per level, and the tabs: 1 to depth
        // before the contents plus 0 to depth - 1 before the closing brackets, together depth
        // squared. Depth 2 gives 1 + 4 + 4 + 4 = 13.
        EXPECT_EQ(written.size(), 1 + 2 * depth + 2 * depth + depth * depth);
        EXPECT_EQ(written.substr(0, 6), "[\n\t[\n\t");
    });
}

}  // namespace
}  // namespace tovo

/*
 * Tests TObjectContainer through a small subclass, TNamedValues, which keys each TNamedValue by
 * its name. It excludes values of "hidden" from saving and records every deletion. It covers
 * loading lines into a sorted list with case-insensitive lookup and refusing duplicates on Add. It
 * also checks stopping at a line that fails, saving with a backup, deleting, comparing, deep
 * cloning and re-keying after a name changes.
 */
#include "ObjectContainer.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "TempTree.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// "name, value"; a value of "bad" cannot be read, a value of "unwritable" cannot be written.
class TNamedValue : public TObjectContained {
public:
    std::string name;
    std::string value;

    std::string saveToString() const override {
        if (value == "unwritable") {
            throw EQuillonError("(TNamedValue.saveToString) cannot write " + name);
        }
        return name + ", " + value;
    }
    void loadFromString(const std::string& s) override {
        // The expected results show the fields without their surrounding spaces, as " 2" becomes
        // "2". A line without exactly one comma is refused.
        const TDynamicStringArray fields = Split(s, ',', true);
        if (fields.size() != 2 || fields[1] == "bad") {
            throw EQuillonError("(TNamedValue.loadFromString) bad line: " + s);
        }
        name = fields[0];
        value = fields[1];
    }
    // Two values are equal when their saved lines match, that is, same name and same value.
    bool Equals(const TObjectContained& other) const override {
        return saveToString() == other.saveToString();
    }
    std::unique_ptr<TObjectContained> Clone() const override { return std::make_unique<TNamedValue>(*this); }
};

class TNamedValues : public TObjectContainer {
public:
    // The factory supplies the blank TNamedValue objects the container fills from text.
    TNamedValues() : TObjectContainer([] { return std::make_unique<TNamedValue>(); }) {}

    std::vector<std::string> deleted;

    std::string makeID(const TObjectContained& object) const override {
        return static_cast<const TNamedValue&>(object).name;
    }
    // The hook sees the object before it goes, so its name can still be read.
    void beforeDeletion(TObjectContained& object) override { deleted.push_back(makeID(object)); }
    // A hidden value stays in the container but is left out of saving.
    bool excludeObject(const TObjectContained& object) const override {
        return static_cast<const TNamedValue&>(object).value == "hidden";
    }

protected:
    // Returns an empty container of this same type.
    std::unique_ptr<TObjectContainer> createEmpty() const override {
        return std::make_unique<TNamedValues>();
    }
};

std::unique_ptr<TNamedValue> item(const std::string& name, const std::string& value) {
    auto object = std::make_unique<TNamedValue>();
    object->name = name;
    object->value = value;
    return object;
}

} // namespace

TEST(ObjectContainerTest, LoadsSortedKeepsCaseTwinsAndRejectsAThirdOnAdd) {
    TNamedValues values;
    values.loadFromString("  walk_0, 1 \r\n\r\nStop, 2\r\nWalk_0, 3\r\n");
    // Both walk_0 and Walk_0 survive loading, so loading keeps keys that differ only in case.
    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(values.getKeyByNdx(0), "Stop");
    EXPECT_EQ(values.findIndex("WALK_0"), 1);
    EXPECT_EQ(static_cast<TNamedValue*>(values.findByID("stop"))->value, "2");
    EXPECT_EQ(values.findByID("run"), nullptr);
    // Add refuses a key matching either twin ignoring case, reporting the key as given.
    EXPECT_EQ(errorOf([&] { values.Add(item("WALK_0", "4")); }),
              "(TObjectContainer.add) String list does not allow duplicates: WALK_0");
    values.Add(item("Again", "5"));
    EXPECT_EQ(values.getKeyByNdx(0), "Again");
}

TEST(ObjectContainerTest, ALineThatRaisesKeepsTheObjectsBeforeItSorted) {
    TNamedValues values;
    // Loading stops at the failing third line, so d is never read.
    EXPECT_EQ(errorOf([&] { values.loadFromString("b, 1\na, 2\nc, bad\nd, 4\n"); }),
              "(TNamedValue.loadFromString) bad line: c, bad");
    // The two objects read before the failure stay, already in sorted order.
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.getKeyByNdx(0), "a");
    EXPECT_EQ(values.getKeyByNdx(1), "b");
}

TEST(ObjectContainerTest, SavesInKeyOrderWithoutExcludedObjects) {
    TempTree tree;
    TNamedValues values;
    values.Add(item("b", "2"));
    values.Add(item("secret", "hidden"));
    values.Add(item("a", "1"));
    // Lines come out in key order with CRLF endings and the hidden object left out, yet all three
    // objects still count.
    EXPECT_EQ(values.saveToString(), "a, 1\r\nb, 2\r\n");
    EXPECT_EQ(values.count(), 3);
    values.SaveToFile(tree.userPath("v.txt"));
    TNamedValues loaded;
    loaded.LoadFromFile(tree.userPath("v.txt"));
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.fileName(), tree.userPath("v.txt"));

    TNamedValues empty;
    empty.SaveToFile(tree.userPath("empty.txt"));
    EXPECT_EQ(tree.read(tree.userPath("empty.txt")), "");
}

TEST(ObjectContainerTest, SaveToDiskKeepsABackupAndNeedsALoadedFile) {
    TempTree tree;
    tree.write(tree.userPath("v.txt"), "a, 1\r\n");
    TNamedValues values;
    values.LoadFromFile(tree.userPath("v.txt"));
    values.Add(item("b", "2"));
    values.saveToDisk();
    // The previous content moves to the same name with ".~txt" as extension before the new content
    // is written.
    EXPECT_EQ(tree.read(tree.userPath("v.~txt")), "a, 1\r\n");
    EXPECT_EQ(tree.read(tree.userPath("v.txt")), "a, 1\r\nb, 2\r\n");

    TNamedValues fromText;
    fromText.loadFromString("a, 1");
    // saveToDisk needs the file name that LoadFromFile records; loading from text sets none.
    EXPECT_EQ(errorOf([&] { fromText.saveToDisk(); }),
              "(TObjectContainer.saveToDisk) No file has been loaded yet, function is illegal.");
}

// An object that cannot be written must not cost the user the file on disk.
TEST(ObjectContainerTest, AnObjectThatCannotBeWrittenLeavesFileAndBackupAlone) {
    TempTree tree;
    tree.write(tree.userPath("v.txt"), "a, 1\r\n");
    TNamedValues values;
    values.LoadFromFile(tree.userPath("v.txt"));
    values.Add(item("z", "unwritable"));
    // The error comes from saving the objects, which happens before anything on disk is touched,
    // so neither the file nor a backup changes.
    EXPECT_EQ(errorOf([&] { values.saveToDisk(); }), "(TNamedValue.saveToString) cannot write z");
    EXPECT_EQ(tree.read(tree.userPath("v.txt")), "a, 1\r\n");
    EXPECT_FALSE(tree.exists(tree.userPath("v.~txt")));
    EXPECT_THROW(values.SaveToFile(tree.userPath("v.txt")), EQuillonError);
    EXPECT_EQ(tree.read(tree.userPath("v.txt")), "a, 1\r\n");
}

TEST(ObjectContainerTest, DeleteRunsTheHookAndUnknownKeysRaise) {
    TNamedValues values;
    values.loadFromString("a, 1\nb, 2");
    // The ID matches ignoring case, but the hook records the stored name "b".
    values.Delete("B");
    EXPECT_EQ(values.deleted, std::vector<std::string>{"b"});
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(errorOf([&] { values.Delete("x"); }),
              "(TObjectContainer.delete) There is no object with the ID: x.");
    // With one object left, index 1 is out of range, and the message shows an empty context.
    EXPECT_EQ(errorOf([&] { values.getObjectByNdx(1); }),
              "(TObjectContainer.validateIndex -> []) Invalid index: 1.");
    EXPECT_EQ(errorOf([&] { values.validateIndex(-1, "ctx"); }),
              "(TObjectContainer.validateIndex -> [ctx]) Invalid index: -1.");
}

TEST(ObjectContainerTest, EqualsComparesKeysExactlyAndCloneIsDeep) {
    TNamedValues a;
    a.loadFromString("walk, 1\nstop, 2");
    const std::unique_ptr<TObjectContainer> copy = a.Clone();
    EXPECT_TRUE(a.Equals(copy.get()));
    // The clone holds its own objects, so changing one below leaves the original alone.
    EXPECT_NE(copy->getObjectByNdx(0), a.getObjectByNdx(0));
    static_cast<TNamedValue*>(copy->getObjectByNdx(0))->value = "9";
    EXPECT_FALSE(a.Equals(copy.get()));

    TNamedValues differentCase;
    differentCase.loadFromString("Walk, 1\nstop, 2");
    // Lookup ignores case, but Equals compares keys exactly, so "Walk" and "walk" differ.
    EXPECT_FALSE(a.Equals(&differentCase));
    EXPECT_EQ(errorOf([&] { a.Equals(nullptr); }),
              "(TObjectContainer.equals) Comparison container is unassigned.");
}

TEST(ObjectContainerTest, UpdateKeyResortsAndRefusesTakenOrUnchangedKeys) {
    TNamedValues values;
    values.loadFromString("a, 1\nm, 2\nz, 3");
    static_cast<TNamedValue*>(values.findByID("a"))->name = "zz";
    // After the name changes in place, updateKey finds the object by its old key and moves it to
    // its sorted place, last.
    values.updateKey("a");
    EXPECT_EQ(values.getKeyByNdx(2), "zz");
    EXPECT_EQ(values.findIndex("a"), -1);

    // The name "m" was not changed, so the object's own key counts as already taken.
    EXPECT_EQ(errorOf([&] { values.updateKey("m"); }),
              "(TObjectContainer.updateKey) A key already exists with the text: m.");
    static_cast<TNamedValue*>(values.findByID("m"))->name = "Z";
    // "Z" collides with the existing "z", since keys are compared ignoring case.
    EXPECT_EQ(errorOf([&] { values.updateKey("m"); }),
              "(TObjectContainer.updateKey) A key already exists with the text: Z.");
    EXPECT_EQ(errorOf([&] { values.updateKey("q"); }),
              "(TObjectContainer.updateKey) Unable to find the object by it's old key: q.");
}

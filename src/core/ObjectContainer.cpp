/*
 * Keeps pairs of a text key and an owned object in one vector sorted by compareText, so findIndex
 * and Add can use binary search; the key comes from the derived class's makeID. Loading appends
 * objects in file order and sorts once at the end, Add inserts at the sorted place, and updateKey
 * sorts again after a key changes. Saving turns each object that excludeObject lets through into a
 * CR LF terminated line, building the whole text before any file is touched. changeOnDisk does
 * both under the file's lock on a fresh container, then swaps its content into this one.
 */
#include "ObjectContainer.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "FileLock.h"
#include "QuillonError.h"

#include <algorithm>
#include <typeinfo>

namespace quillon {

TObjectContainer::TObjectContainer(ItemFactory itemClass) : itemClass_(std::move(itemClass)) {}

TObjectContainer::~TObjectContainer() = default;

void TObjectContainer::beforeDeletion(TObjectContained& /*object*/) {}

bool TObjectContainer::excludeObject(const TObjectContained& /*object*/) const {
    return false;
}

void TObjectContainer::sortItems() {
    // stable_sort keeps file order among keys that are equal ignoring case, which loading can
    // produce since it accepts duplicates; findIndex then finds the first of them.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
}

void TObjectContainer::loadFromStringList(const TDynamicStringArray& lines) {
    Clear();
    // The guard sorts in its destructor, so the vector is ordered again even when a line fails and
    // the exception leaves the loop.
    struct SortOnExit {
        TObjectContainer& container;
        ~SortOnExit() { container.sortItems(); }
    } sortOnExit{*this};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty()) {
            continue;
        }
        std::unique_ptr<TObjectContained> object = itemClass_();
        try {
            object->loadFromString(line);
        } catch (const EQuillonError& error) {
            // Read from a file: the user is told where.
            if (fileName_.empty()) {
                throw;
            }
            // i + 1 counts blank lines too, so the number matches the line in the file.
            throw EDataFileError(error.what(), fileName_, static_cast<int>(i + 1));
        }
        std::string key = makeID(*object);
        items_.emplace_back(std::move(key), std::move(object));
    }
}

void TObjectContainer::Clear() {
    items_.clear();
}

void TObjectContainer::SaveToFile(const std::string& fileName) const {
    const std::string text = saveToString();
    // The text is built before the lock is taken, so a failing object raises without the file
    // being touched.
    const TFileLock otherProcesses(fileName);
    StringToFile(text, fileName);
}

void TObjectContainer::LoadFromFile(const std::string& fileName) {
    fileName_ = fileName;
    loadFromStringList(readTextLines(fileName));
}

void TObjectContainer::loadFromString(const std::string& text) {
    fileName_.clear();
    loadFromStringList(splitLines(text));
}

TObjectContained* TObjectContainer::findByID(const std::string& key) const {
    const int index = findIndex(key);
    return index < 0 ? nullptr : items_[static_cast<size_t>(index)].second.get();
}

TDynamicStringArray TObjectContainer::saveToStringlist() const {
    TDynamicStringArray lines;
    for (const auto& [key, object] : items_) {
        if (!object) {
            throw EQuillonError("(TObjectContainer.saveToFile) NULL voice command to script record found.");
        }
        if (!excludeObject(*object)) {
            lines.push_back(object->saveToString());
        }
    }
    return lines;
}

std::string TObjectContainer::saveToString() const {
    std::string text;
    for (const std::string& line : saveToStringlist()) {
        text += line;
        text += CRLF;
    }
    return text;
}

void TObjectContainer::saveToDisk(const std::string& fileName) {
    fileName_ = fileName;
    saveToDisk();
}

void TObjectContainer::saveToDisk() {
    if (fileName_.empty()) {
        throw EQuillonError(
            "(TObjectContainer.saveToDisk) No file has been loaded yet, function is illegal.");
    }
    const TFileLock otherProcesses(fileName_);
    writeKeepingBackup();
}

void TObjectContainer::writeKeepingBackup() const {
    // Built before anything on disk changes, so a failing object leaves file and backup as they were.
    StringToFileKeepingBackup(saveToString(), fileName_, "TObjectContainer.saveToDisk");
}

void TObjectContainer::changeOnDisk(const std::string& fileName,
                                    const std::function<void(TObjectContainer&)>& change) {
    const TFileLock otherProcesses(fileName);
    // createEmpty gives a container of the same derived class, which swapContent requires.
    std::unique_ptr<TObjectContainer> current = createEmpty();
    if (fileExists(fileName)) {
        current->LoadFromFile(fileName);
    } else {
        // A file that does not exist yet starts empty; the name is set so writeKeepingBackup knows
        // where to write.
        current->fileName_ = fileName;
    }
    change(*current);
    current->writeKeepingBackup();
    // Swapping only after a successful write leaves this container unchanged when change or the
    // write raises.
    swapContent(*current);
}

void TObjectContainer::Add(std::unique_ptr<TObjectContained> object) {
    if (!object) {
        throw EQuillonError("(TObjectContainer.add) The object is unassigned.");
    }
    std::string key = makeID(*object);
    if (findIndex(key) >= 0) {
        throw EQuillonError("(TObjectContainer.add) String list does not allow duplicates: " +
                            inputExcerpt(key));
    }
    // Inserting at the sorted place keeps the order that findIndex's binary search relies on.
    const auto position =
        std::upper_bound(items_.begin(), items_.end(), key, [](const std::string& k, const auto& item) {
            return compareText(k, item.first) < 0;
        });
    items_.emplace(position, std::move(key), std::move(object));
}

int TObjectContainer::findIndex(const std::string& key) const {
    const auto position =
        std::lower_bound(items_.begin(), items_.end(), key, [](const auto& item, const std::string& k) {
            return compareText(item.first, k) < 0;
        });
    // lower_bound stops at the first key not less than the one sought; sameText then checks that
    // it is equal ignoring case, and otherwise the result is -1.
    if (position == items_.end() || !sameText(position->first, key)) {
        return -1;
    }
    return static_cast<int>(position - items_.begin());
}

void TObjectContainer::validateIndex(int i, const std::string& context) const {
    if (i < 0 || i >= count()) {
        throw EQuillonError("(TObjectContainer.validateIndex -> [" + context +
                            "]) Invalid index: " + SStr(i) + ".");
    }
}

TObjectContained* TObjectContainer::getObjectByNdx(int i) const {
    validateIndex(i, "");
    return items_[static_cast<size_t>(i)].second.get();
}

const std::string& TObjectContainer::getKeyByNdx(int i) const {
    validateIndex(i, "getKeyByNdx");
    return items_[static_cast<size_t>(i)].first;
}

void TObjectContainer::Delete(const std::string& key) {
    const int index = findIndex(key);
    if (index < 0) {
        throw EQuillonError("(TObjectContainer.delete) There is no object with the ID: " + inputExcerpt(key) +
                            ".");
    }
    // The hook sees the object while it is still in the container.
    beforeDeletion(*items_[static_cast<size_t>(index)].second);
    items_.erase(items_.begin() + index);
}

bool TObjectContainer::Equals(const TObjectContainer* other) const {
    if (other == nullptr) {
        throw EQuillonError("(TObjectContainer.equals) Comparison container is unassigned.");
    }
    if (count() != other->count()) {
        return false;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& [key, object] = items_[i];
        const auto& [otherKey, otherObject] = other->items_[i];
        // Keys are compared exactly here, so two containers whose keys differ only in letter case
        // are not equal; objects are compared pairwise in sorted order.
        if (key != otherKey || !object->Equals(*otherObject)) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<TObjectContainer> TObjectContainer::Clone() const {
    std::unique_ptr<TObjectContainer> copy = createEmpty();
    for (const auto& [key, object] : items_) {
        // The vector is copied in sorted order, so no sort is needed; the copy gets no file name,
        // so its saveToDisk() raises until one is given.
        copy->items_.emplace_back(key, object->Clone());
    }
    return copy;
}

void TObjectContainer::updateKey(const std::string& oldKey) {
    TObjectContained* object = findByID(oldKey);
    if (object == nullptr) {
        throw EQuillonError(
            "(TObjectContainer.updateKey) Unable to find the object by it's old key: " + oldKey + ".");
    }
    // The object is still stored under oldKey, while makeID already gives the key from its changed
    // data.
    const std::string newKey = makeID(*object);
    if (findIndex(newKey) >= 0) {
        throw EQuillonError("(TObjectContainer.updateKey) A key already exists with the text: " + newKey +
                            ".");
    }
    const int index = findIndex(oldKey);
    if (items_[static_cast<size_t>(index)].second.get() != object) {
        throw EQuillonError("(TObjectContainer.updateKey) Unexpected object mismatch encountered while "
                            "updating the original key: " +
                            oldKey + ".");
    }
    items_[static_cast<size_t>(index)].first = newKey;
    // One changed key can break the order, so the whole vector is sorted before the next binary
    // search.
    sortItems();
}

void TObjectContainer::swapContent(TObjectContainer& other) {
    // Comparing the dynamic types refuses a container of another derived class; itemClass_ is not
    // exchanged.
    if (typeid(*this) != typeid(other)) {
        throw EQuillonError("(TObjectContainer.swapContent) The containers hold different kinds of objects.");
    }
    items_.swap(other.items_);
    fileName_.swap(other.fileName_);
}

} // namespace quillon

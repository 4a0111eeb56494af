#pragma once

#include "TextHelpers.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// An item of a TObjectContainer: one object per text line.
class TObjectContained {
public:
    virtual ~TObjectContained() = default;

    virtual std::string saveToString() const = 0;
    virtual void loadFromString(const std::string& s) = 0;
    virtual bool Equals(const TObjectContained& other) const = 0;
    virtual std::unique_ptr<TObjectContained> Clone() const = 0;
};

// A file-backed collection of objects of one item class, kept sorted by a text key that each
// container derives from its objects (letter case ignored). Owns its objects.
class TObjectContainer {
public:
    using ItemFactory = std::function<std::unique_ptr<TObjectContained>()>;

    explicit TObjectContainer(ItemFactory itemClass);
    virtual ~TObjectContainer();
    TObjectContainer(const TObjectContainer&) = delete;
    TObjectContainer& operator=(const TObjectContainer&) = delete;

    // Runs before an object is deleted.
    virtual void beforeDeletion(TObjectContained& object);
    // True for objects that are kept in memory but never written out.
    virtual bool excludeObject(const TObjectContained& object) const;
    // Replaces the content, one object per non-empty line. Keys are not checked for duplicates here;
    // on an error the objects read so far stay (sorted) and the error propagates.
    virtual void loadFromStringList(const TDynamicStringArray& lines);
    virtual void Clear();
    // Writes the whole file or leaves the old one untouched; an empty container writes an empty file.
    // Takes the file's lock, as every save of these files does, so no two writers interleave.
    virtual void SaveToFile(const std::string& fileName) const;
    virtual void LoadFromFile(const std::string& fileName);
    virtual void loadFromString(const std::string& text);
    virtual std::string makeID(const TObjectContained& object) const = 0;
    virtual TObjectContained* findByID(const std::string& key) const;

    TDynamicStringArray saveToStringlist() const;
    // The lines, each ended by CR LF.
    std::string saveToString() const;
    // Saves over the file last loaded, keeping the previous content as "<name>.~txt".
    void saveToDisk();
    // The same for a container that may not have been loaded from its file yet.
    void saveToDisk(const std::string& fileName);
    // Makes a change to what the file holds now rather than to this copy of it, and saves it as
    // saveToDisk does, all under the file's lock: a change another process saved since this container
    // was read is kept. The saved content then becomes this container's. A change that raises, or a
    // file that cannot be read or written, leaves file and container as they were.
    void changeOnDisk(const std::string& fileName, const std::function<void(TObjectContainer&)>& change);

    // Takes the object; raises when its key is already present (letter case ignored).
    void Add(std::unique_ptr<TObjectContained> object);
    int findIndex(const std::string& key) const;
    int count() const { return static_cast<int>(items_.size()); }
    void validateIndex(int i, const std::string& context) const;
    TObjectContained* getObjectByNdx(int i) const;
    const std::string& getKeyByNdx(int i) const;
    void Delete(const std::string& key);
    bool Equals(const TObjectContainer* other) const;
    std::unique_ptr<TObjectContainer> Clone() const;
    // Re-keys an object whose key data changed; raises when the new key is already present.
    void updateKey(const std::string& oldKey);
    // Exchanges the objects and file names of two containers of the same class: a content read
    // aside takes the place of this one in one step.
    void swapContent(TObjectContainer& other);

    const std::string& fileName() const { return fileName_; }

protected:
    // A new, empty container of the derived class, for Clone.
    virtual std::unique_ptr<TObjectContainer> createEmpty() const = 0;

private:
    void sortItems();
    // saveToDisk without the lock, for callers that hold it.
    void writeKeepingBackup() const;

    ItemFactory itemClass_;
    std::vector<std::pair<std::string, std::unique_ptr<TObjectContained>>> items_;
    std::string fileName_;
};

} // namespace quillon

#pragma once

#include "platform/base/Exceptions.h"

#include <memory>
#include <vector>

/// A list that owns its elements. Clearing or destroying it destroys them, the last one first.
template <class T> class TObjectList {
public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    ~TObjectList() { Clear(); }

    void Clear() {
        while (!FItems.empty()) {
            // Pop before destroying, so an element's destructor never sees itself in the list.
            std::unique_ptr<T> Last = std::move(FItems.back());
            FItems.pop_back();
        }
    }

    T* Add(std::unique_ptr<T> Item) {
        FItems.push_back(std::move(Item));
        return FItems.back().get();
    }

    /// Takes the last element out of the list; the caller owns it.
    std::unique_ptr<T> ExtractLast() {
        std::unique_ptr<T> Last = std::move(FItems.back());
        FItems.pop_back();
        return Last;
    }

    int Count() const { return static_cast<int>(FItems.size()); }

    /// Throws EListError "List index out of bounds (%d)" outside 0 .. Count() - 1.
    T* Get(int Index) const {
        if (Index < 0 || Index >= Count())
            throw EListError(FormatMessage("List index out of bounds (%d)", Index));
        return FItems[static_cast<size_t>(Index)].get();
    }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

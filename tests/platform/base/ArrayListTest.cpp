// Host::Base::Collection::ArrayList: appending, indexed access, removal that shifts later elements,
// and removal that deletes exactly the removed objects.

#include <gtest/gtest.h>

#include <vector>

#include "Host/Base.h"

using namespace Host;
using Host::Base::Object;
using Host::Base::Collection::ArrayList;

namespace {

// Counts its own destructions, so a test can see what a list deleted.
class Counted : public Object {
public:
    Counted(int id, int& deaths) : id(id), deaths_(deaths) {}
    ~Counted() override { deaths_++; }
    const int id;

private:
    int& deaths_;
};

class ArrayListTest : public ::testing::Test {
protected:
    void Fill(int count) {
        ASSERT_EQ(list.Construct(), E_SUCCESS);
        for (int i = 0; i < count; i++) {
            owned.push_back(new Counted(i, deaths));
            ASSERT_EQ(list.Add(owned.back()), E_SUCCESS);
        }
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (int i = 0; i < list.GetCount(); i++) ids.push_back(static_cast<Counted*>(list.GetAt(i))->id);
        return ids;
    }
    void TearDown() override {
        // Whatever the test left in the list is not deleted by it: free it here.
        list.RemoveAll(true);
    }

    ArrayList list;
    std::vector<Counted*> owned;
    int deaths = 0;
};

TEST_F(ArrayListTest, AddAppendsAtTheEndAndGetAtChecksItsIndex) {
    Fill(3);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.Add(nullptr), E_INVALID_ARG);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(GetLastResult(), E_OUT_OF_RANGE);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(0), owned[0]);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
}

// The game removes balls inside a loop over the list: later balls must move down one index.
TEST_F(ArrayListTest, RemoveAtShiftsLaterElementsDown) {
    struct Case {
        int index;
        std::vector<int> after;
    } cases[] = {{0, {1, 2, 3, 4}}, {2, {0, 1, 3, 4}}, {4, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        ArrayList fresh;
        fresh.Construct();
        int localDeaths = 0;
        std::vector<Counted*> items;
        for (int i = 0; i < 5; i++) {
            items.push_back(new Counted(i, localDeaths));
            fresh.Add(items.back());
        }
        EXPECT_EQ(fresh.RemoveAt(c.index, true), E_SUCCESS);
        EXPECT_EQ(localDeaths, 1);
        std::vector<int> ids;
        for (int i = 0; i < fresh.GetCount(); i++) ids.push_back(static_cast<Counted*>(fresh.GetAt(i))->id);
        EXPECT_EQ(ids, c.after) << "removing " << c.index;
        fresh.RemoveAll(true);
        EXPECT_EQ(localDeaths, 5);
    }
}

TEST_F(ArrayListTest, RemoveAtWithoutDeleteLeavesTheObjectAlive) {
    Fill(3);
    EXPECT_EQ(list.RemoveAt(1, false), E_SUCCESS);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));
    delete owned[1];
    EXPECT_EQ(deaths, 1);
}

TEST_F(ArrayListTest, RemoveAtOutsideTheListChangesNothing) {
    Fill(2);
    EXPECT_EQ(list.RemoveAt(2, true), E_OUT_OF_RANGE);
    EXPECT_EQ(list.RemoveAt(-1, true), E_OUT_OF_RANGE);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(list.GetCount(), 2);
}

// Removing every ball one by one from the front, as a loop that re-reads the count does.
TEST_F(ArrayListTest, RemovingFromTheFrontUntilEmpty) {
    Fill(4);
    while (list.GetCount() > 0) ASSERT_EQ(list.RemoveAt(0, true), E_SUCCESS);
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.RemoveAt(0, true), E_OUT_OF_RANGE);
}

TEST_F(ArrayListTest, RemoveAllDeletesEachElementOnceWhenAsked) {
    Fill(4);
    EXPECT_EQ(list.RemoveAll(true), E_SUCCESS);
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.RemoveAll(true), E_SUCCESS);
    EXPECT_EQ(deaths, 4);
}

TEST_F(ArrayListTest, RemoveAllWithoutDeleteAndDestroyingTheListDeleteNothing) {
    Fill(3);
    EXPECT_EQ(list.RemoveAll(false), E_SUCCESS);
    EXPECT_EQ(deaths, 0);
    {
        ArrayList scoped;
        scoped.Construct(2);
        for (Counted* c : owned) scoped.Add(c);
    }
    EXPECT_EQ(deaths, 0);
    for (Counted* c : owned) delete c;
    EXPECT_EQ(deaths, 3);
}

TEST_F(ArrayListTest, ConstructRefusesANegativeCapacity) {
    ArrayList other;
    EXPECT_EQ(other.Construct(-1), E_INVALID_ARG);
    EXPECT_EQ(other.Construct(0), E_SUCCESS);
}

}  // namespace

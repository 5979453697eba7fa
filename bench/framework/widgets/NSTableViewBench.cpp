// What the table view's recycling costs beside a naive list that keeps one
// node per row (same delegate, same mixed row heights): a frame of scrolling
// (one move of the container, ending in scrollViewDidScroll), a reload, and
// inserts at the top. The naive list culls by visibility on every move,
// re-creates every node on reload and shifts every node on insert.
#include "NSListView.h"
#include "NSTableViewCell.h"
#include "NSTableViewDelegate.h"

#include "2d/Node.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/Ref.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Compares an NSListView with NaiveList, which keeps one node per row, on scrolling, reloading and
// inserting at the front. BenchDelegate serves both: given a table it tries to hand back a cell
// the table already has, given null it creates one. makeRows and releaseRows manage the caller's
// reference to each row, while makeList takes further ones for the list view. Objects from
// cocos2d-x create calls also keep a reference in the autorelease pool, so the benchmarks call
// drainPool to let cells and lists be freed.
constexpr float kViewWidth = 400.0f;
constexpr float kViewHeight = 600.0f;
constexpr float kFrameScroll = 16.0f; // a brisk drag at 60 frames a second

class RowData : public cocos2d::Ref
{
};

// Rows of 30 to 79 units; a table gets recycled cells, the naive list new ones.
class BenchDelegate : public NSUI::NSTableViewDelegate
{
public:
    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView*, int index, cocos2d::Ref*) override
    {
        // Heights repeat every 50 rows and take each whole value from 30 to 79 once: row 0 gets
        // 30, row 7 gets 79, row 8 gets 36. The average is 54.5, so 100,000 rows add up to
        // 5,450,000 units, which a float still holds exactly.
        return cocos2d::Size(kViewWidth, 30.0f + static_cast<float>((index * 7) % 50));
    }
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size&) override
    {
        NSUI::NSTableViewCell* cell = nullptr;
        if (table != nullptr) {
            cell = table->cellAtIndex(index);
            if (cell == nullptr) {
                cell = table->dequeueCell();
            }
        }
        return cell != nullptr ? cell : NSUI::NSTableViewCell::create();
    }
};

// The baseline: every row a node in one container, placed top-down.
class NaiveList
{
public:
    explicit NaiveList(BenchDelegate* delegate) : _delegate(delegate)
    {
        _container = cocos2d::Node::create();
        // create returns an autoreleased node; without this retain, the first drainPool would free
        // the container while the list still uses it.
        _container->retain();
    }
    ~NaiveList() { _container->release(); }

    void reload(const std::vector<cocos2d::Ref*>& rows)
    {
        // The container's references keep the cells alive once the pool is drained, so _cells may
        // hold dangling pointers from here until it is cleared.
        _container->removeAllChildren();
        _cells.clear();
        _heights.clear();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const cocos2d::Size size = _delegate->tableCellSizeForIndex(nullptr, i, rows[i]);
            NSUI::NSTableViewCell* cell = _delegate->tableCellAtIndex(nullptr, i, size);
            cell->setIndex(i);
            _container->addChild(cell);
            _cells.push_back(cell);
            _heights.push_back(size.height);
        }
        layout();
    }
    void insertFront(cocos2d::Ref* row)
    {
        const cocos2d::Size size = _delegate->tableCellSizeForIndex(nullptr, 0, row);
        NSUI::NSTableViewCell* cell = _delegate->tableCellAtIndex(nullptr, 0, size);
        _container->addChild(cell);
        _cells.insert(_cells.begin(), cell);
        _heights.insert(_heights.begin(), size.height);
        for (size_t i = 0; i < _cells.size(); ++i) {
            _cells[i]->setIndex(static_cast<int64_t>(i));
        }
        layout();
    }
    // One frame of scrolling: move, then show only the rows in the window.
    void scrollBy(float dy)
    {
        _offset += dy;
        // Past the end the offset goes back to 0, so the benchmark can scroll for any number of
        // iterations. With 5,450,000 units the limit is 5,449,400, reached after about 340,000
        // frames of 16. A list shorter than the window stays at 0.
        if (_offset > _total - kViewHeight || _offset < 0.0f) {
            _offset = 0.0f;
        }
        _container->setPositionY(_offset);
        for (NSUI::NSTableViewCell* cell : _cells) {
            // Cell positions are relative to the container, so adding _offset gives window
            // coordinates. A row 30 high at y 590 is visible at offset 0, and hidden at offset 16,
            // where its bottom is at 606.
            const float top = cell->getPositionY() + cell->getSize().height + _offset;
            const float bottom = cell->getPositionY() + _offset;
            cell->setVisible(top > 0.0f && bottom < kViewHeight);
        }
    }

private:
    void layout()
    {
        // y grows upwards, so the total must be known before the first row can be placed. Heights
        // 30, 37 and 44 give a total of 111 and positions 81, 44 and 0.
        _total = 0.0f;
        for (float height : _heights) {
            _total += height;
        }
        float running = 0.0f;
        for (size_t i = 0; i < _cells.size(); ++i) {
            running += _heights[i];
            _cells[i]->setSize(cocos2d::Size(kViewWidth, _heights[i]));
            _cells[i]->setPosition(0.0f, _total - running);
        }
    }

    // Must outlive the list; the benchmarks declare their delegate first.
    BenchDelegate* _delegate; // not owned
    cocos2d::Node* _container = nullptr;
    std::vector<NSUI::NSTableViewCell*> _cells; // held by the container
    std::vector<float> _heights;
    float _total = 0.0f;
    float _offset = 0.0f;
};

std::vector<cocos2d::Ref*> makeRows(int count)
{
    std::vector<cocos2d::Ref*> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.push_back(new RowData());
    }
    return rows;
}

void releaseRows(std::vector<cocos2d::Ref*>& rows)
{
    for (cocos2d::Ref* row : rows) {
        row->release();
    }
    rows.clear();
}

// A list of the rows, retained by the caller.
NSUI::NSListView* makeList(BenchDelegate* delegate, const std::vector<cocos2d::Ref*>& rows)
{
    cocos2d::Director::getInstance();
    NSUI::NSListView* list = NSUI::NSListView::create();
    list->retain();
    list->setContentSize(cocos2d::Size(kViewWidth, kViewHeight));
    list->delegate = delegate;
    for (cocos2d::Ref* row : rows) {
        // This reference belongs to the list's copy of the pointer; the one from makeRows stays
        // with the caller until releaseRows.
        row->retain();
        list->rowData.push_back(row);
    }
    list->reloadData();
    return list;
}

void drainPool()
{
    // No main loop runs here to clear the pool after each frame, so autoreleased objects would
    // pile up without this call.
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_TableScrollFrame(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(static_cast<int>(state.range(0)));
    NSUI::NSListView* list = makeList(&delegate, rows);
    float direction = 1.0f;
    for (auto _ : state) {
        // A false return turns the direction round, so the run sweeps back and forth instead of
        // staying at one end.
        if (!list->moveInnerContainer(0.0f, direction * kFrameScroll)) {
            direction = -direction;
        }
    }
    // The delegate is a local of this function, so the list's pointer to it is cleared before the
    // list is let go.
    list->delegate = nullptr;
    list->release();
    releaseRows(rows);
    drainPool();
}
BENCHMARK(BM_TableScrollFrame)->Arg(100000);

void BM_NaiveScrollFrame(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(static_cast<int>(state.range(0)));
    NaiveList naive(&delegate);
    naive.reload(rows);
    for (auto _ : state) {
        naive.scrollBy(kFrameScroll);
    }
    releaseRows(rows);
    drainPool();
}
BENCHMARK(BM_NaiveScrollFrame)->Arg(100000);

void BM_TableReload(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(static_cast<int>(state.range(0)));
    NSUI::NSListView* list = makeList(&delegate, rows);
    for (auto _ : state) {
        list->reloadData();
    }
    list->delegate = nullptr;
    list->release();
    releaseRows(rows);
    drainPool();
}
BENCHMARK(BM_TableReload)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NaiveReload(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(static_cast<int>(state.range(0)));
    NaiveList naive(&delegate);
    for (auto _ : state) {
        naive.reload(rows);
        state.PauseTiming();
        // Drops the pool's references to the new cells, outside the timing. The container then
        // holds the last ones, so freeing these cells falls into the next timed reload.
        drainPool();
        state.ResumeTiming();
    }
    releaseRows(rows);
    drainPool();
}
BENCHMARK(BM_NaiveReload)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 inserts at index 0 into 50,000 rows, per iteration.
void BM_TableInsertFront(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(50000);
    std::vector<cocos2d::Ref*> extra = makeRows(1000);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh list for each iteration keeps the work equal: the inserts always start from
        // 50,000 rows, and not from what the last iteration left.
        NSUI::NSListView* list = makeList(&delegate, rows);
        state.ResumeTiming();
        for (cocos2d::Ref* row : extra) {
            list->insertRow(0, row);
        }
        state.PauseTiming();
        list->delegate = nullptr;
        list->release();
        // The pool still holds the reference from create, so the list is freed here and not by
        // release, while timing is paused.
        drainPool();
        state.ResumeTiming();
    }
    releaseRows(rows);
    releaseRows(extra);
}
BENCHMARK(BM_TableInsertFront)->Unit(benchmark::kMillisecond);

void BM_NaiveInsertFront(benchmark::State& state)
{
    BenchDelegate delegate;
    std::vector<cocos2d::Ref*> rows = makeRows(50000);
    std::vector<cocos2d::Ref*> extra = makeRows(1000);
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap, so that it can be deleted while timing is paused.
        auto* naive = new NaiveList(&delegate);
        naive->reload(rows);
        state.ResumeTiming();
        // Each insert renumbers and places every cell again, so one iteration handles 50,001 to
        // 51,000 cells per insert, about 50.5 million in all.
        for (cocos2d::Ref* row : extra) {
            naive->insertFront(row);
        }
        state.PauseTiming();
        delete naive;
        drainPool();
        state.ResumeTiming();
    }
    releaseRows(rows);
    releaseRows(extra);
}
BENCHMARK(BM_NaiveInsertFront)->Unit(benchmark::kMillisecond);

} // namespace

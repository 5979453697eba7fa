/*
 * Runs small filter chains and checks which stages run, in which order, and which flags are left
 * raised. The two fake filters write a line to a journal in each stage: updateGeometry describes
 * the output slice, copyData fills its pixels. A pull on the last output climbs to the head and
 * works back down, so a test empties the journal, changes one node, pulls again and compares what
 * was written. The later tests leave the stages aside and count references and consumers as nodes
 * are linked, unlinked and released.
 */
#include "isImageFilter.h"

#include "isFilterObject.h"
#include "isImageData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using isImageSDK::isFilterObject;
using isImageSDK::isImageData;
using isImageSDK::isImageFilter;
using isImageSDK::isSliceInfo;

namespace {

using Journal = std::vector<std::string>;

// The head of a chain: makes one 3 x 2 uint8 slice in its geometry stage and
// fills it with its source value in its data stage.
class FakeReader : public isImageFilter
{
public:
    // The caller owns the one reference the new object starts with and gives it back with
    // release(). init() runs once the constructor is done, before the reader is linked to
    // anything.
    static FakeReader* create(Journal* journal)
    {
        auto* reader = new FakeReader(journal);
        reader->init();
        return reader;
    }

    void setSourceValue(unsigned char value)
    {
        _value = value;
        // Raises the geometry flag as well as the data flag, so a new source value reruns both
        // stages of the reader and of the filters below it, unlike AddingFilter::setOffset.
        setModified();
    }

    bool isReader() const override { return true; }

    void updateGeometry() override
    {
        // pullGeometry() decides whether this stage has work. Journaling only after it is what
        // lets a test read an absent line as a stage that did not run.
        if (!pullGeometry()) {
            return;
        }
        _journal->push_back("reader:geometry");
        _outputData->reset();
        const int size[2] = {3, 2};
        const float spacing[2] = {0.5f, 0.25f};
        isSliceInfo* slice = _outputData->addSlice(size, 1, spacing, 0, 0, 0, cocos2d::Mat4::IDENTITY);
        // The slice has its size and place now but no valid pixels until copyData sets this to
        // true.
        slice->pixelsLoaded = false;
    }

    void copyData(isImageData* in, isImageData* out) override
    {
        _journal->push_back("reader:data");
        isSliceInfo* slice = out->peekSlice(0);
        // 6 is the 3 x 2 size given to addSlice in the geometry stage, which has to run first so
        // that slice 0 exists.
        std::fill(slice->pixels, slice->pixels + 6, _value);
        slice->pixelsLoaded = true;
    }

private:
    explicit FakeReader(Journal* journal) : _journal(journal) {}

    Journal* _journal;
    unsigned char _value = 0;
};

// A filter that copies its input's first slice and adds its offset to every
// pixel.
class AddingFilter : public isImageFilter
{
public:
    static AddingFilter* create(Journal* journal, const std::string& tag)
    {
        auto* filter = new AddingFilter(journal, tag);
        filter->init();
        return filter;
    }

    void setOffset(unsigned char offset)
    {
        _offset = offset;
        setDataModified(true); // changes pixel values only
    }

    void updateGeometry() override
    {
        if (!pullGeometry()) {
            return;
        }
        _journal->push_back(_tag + ":geometry");
        _outputData->reset();
        // The output was reset just above, so without an input it stays empty and copyData later
        // finds no slice to write.
        if (_input == nullptr) {
            return;
        }
        isSliceInfo* source = _input->peekSlice(0);
        if (source != nullptr) {
            isSliceInfo meta;
            meta.width = source->width;
            meta.height = source->height;
            meta.pixelType = source->pixelType;
            meta.copyFrom(*source);
            _outputData->copySlice(meta);
        }
    }

    void copyData(isImageData* in, isImageData* out) override
    {
        _journal->push_back(_tag + ":data");
        // peekSlice is used in the stages because getSlice pulls data, as
        // GettersPullTheGeometryOrTheData shows, and would start another pull from inside this
        // one.
        isSliceInfo* from = in != nullptr ? in->peekSlice(0) : nullptr;
        isSliceInfo* to = out->peekSlice(0);
        if (from == nullptr || to == nullptr) {
            return;
        }
        for (int k = 0; k < from->width * from->height; ++k) {
            // The sum is made as int and cut back to 8 bits, so it wraps: 250 + 10 gives 4. The
            // tests keep their sums at 125 or below.
            to->pixels[k] = static_cast<unsigned char>(from->pixels[k] + _offset);
        }
        // Passes the input's state on instead of claiming true, so an output counts as loaded only
        // if its source was.
        to->pixelsLoaded = from->pixelsLoaded.load();
    }

private:
    AddingFilter(Journal* journal, std::string tag) : _journal(journal), _tag(std::move(tag)) {}

    Journal* _journal;
    std::string _tag;
    unsigned char _offset = 0;
};

bool hasConsumer(isFilterObject* node, isFilterObject* consumer)
{
    const auto& consumers = node->getConsumers();
    return std::find(consumers.begin(), consumers.end(), consumer) != consumers.end();
}

// reader -> first -> second, each filter reading the previous output.
class ChainTest : public ::testing::Test
{
protected:
    ChainTest()
        : reader(FakeReader::create(&journal))
        , first(AddingFilter::create(&journal, "first"))
        , second(AddingFilter::create(&journal, "second"))
    {
        reader->setSourceValue(10);
        first->setOffset(1);
        second->setOffset(20);
        first->setInputData(reader->getOutputData());
        second->setInputData(first->getOutputData());
    }
    ~ChainTest() override
    {
        // Tail first: each filter gives up its link to the output above it before the owner of
        // that output is released.
        second->release();
        first->release();
        reader->release();
    }

    Journal take()
    {
        Journal out;
        // The swap leaves the member empty, so each call returns just the stages that ran since
        // the previous call.
        out.swap(journal);
        return out;
    }

    // Pixel 5 is the last of the 3 x 2 slice. With the fixture's values it is 10 + 1 + 20 = 31.
    // getSlice may itself pull and write to the journal, so the tests call take() first.
    unsigned char lastPixel() { return second->getOutputData()->getSlice(0)->pixels[5]; }

    void expectAllFlagsDown()
    {
        for (isFilterObject* node : std::initializer_list<isFilterObject*>{
                 reader, reader->getOutputData(), first, first->getOutputData(), second, second->getOutputData()}) {
            EXPECT_FALSE(node->getGeometryModifiedFlag());
            EXPECT_FALSE(node->getDataModifiedFlag());
        }
    }

    // Declared before the nodes because their initialisers take its address, and members are built
    // in order of declaration.
    Journal journal;
    FakeReader* reader;
    AddingFilter* first;
    AddingFilter* second;
};

} // namespace

TEST_F(ChainTest, FirstPullRunsEveryStageOnceGeometryBeforeData)
{
    // Nothing has run yet. Each node finishes its geometry and its data before the next one
    // starts, since a filter's stages read the finished output above them.
    second->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"reader:geometry", "reader:data", "first:geometry", "first:data", "second:geometry",
                               "second:data"}));
    EXPECT_EQ(lastPixel(), 31);
    EXPECT_TRUE(second->getOutputData()->getSlice(0)->pixelsLoaded);
    expectAllFlagsDown();

    second->getOutputData()->update();
    EXPECT_TRUE(take().empty()) << "a second pull without a change runs nothing";
}

TEST_F(ChainTest, AGeometryChangeRerunsFromThatStageDown)
{
    second->getOutputData()->update();
    take();
    // Raises both flags on the middle filter. The reader above it is still up to date and must not
    // appear in the journal.
    first->setModified();
    second->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"first:geometry", "first:data", "second:geometry", "second:data"}));
    EXPECT_EQ(lastPixel(), 31);
    expectAllFlagsDown();
}

TEST_F(ChainTest, APixelChangeRerunsOnlyTheDataStages)
{
    second->getOutputData()->update();
    take();
    // Only the data flag goes up, so the slices keep their geometry and just the pixels are
    // redone: 10 + 5 + 20 = 35.
    first->setOffset(5);
    second->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"first:data", "second:data"}));
    EXPECT_EQ(lastPixel(), 35);

    // The reader's setter raises the geometry flag too, so the whole chain runs again, with the
    // offset of 5 still in place: 100 + 5 + 20 = 125.
    reader->setSourceValue(100);
    second->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"reader:geometry", "reader:data", "first:geometry", "first:data", "second:geometry",
                               "second:data"}));
    EXPECT_EQ(lastPixel(), 125);
    expectAllFlagsDown();
}

// A new input for a filter: a pull on its output runs its geometry work
// once, then its copyData once; the filter's and the output's flags end down
// and the output's own consumer is told.
TEST_F(ChainTest, ANewInputRunsTheFilterOnceAndRaisesTheOutputsConsumers)
{
    second->getOutputData()->update();
    take();
    // The second reader writes to its own journal, and it is brought up to date before linking, so
    // the fixture's journal shows the work of the relinked chain alone.
    Journal otherJournal;
    FakeReader* other = FakeReader::create(&otherJournal);
    other->setSourceValue(50);
    other->getOutputData()->update();

    first->setInputData(other->getOutputData());
    first->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"first:geometry", "first:data"}));
    EXPECT_FALSE(first->getGeometryModifiedFlag());
    EXPECT_FALSE(first->getDataModifiedFlag());
    EXPECT_FALSE(first->getOutputData()->getGeometryModifiedFlag());
    EXPECT_FALSE(first->getOutputData()->getDataModifiedFlag());
    // The pull stopped at first's output, so second has not run; its raised flags are how it
    // learns that its input changed. Its own pull then gives 50 + 1 + 20 = 71.
    EXPECT_TRUE(second->getGeometryModifiedFlag());
    EXPECT_TRUE(second->getDataModifiedFlag());

    second->getOutputData()->update();
    EXPECT_EQ(take(), (Journal{"second:geometry", "second:data"}));
    EXPECT_EQ(lastPixel(), 71);
    first->setInputData(nullptr);
    other->release();
}

TEST_F(ChainTest, GettersPullTheGeometryOrTheData)
{
    int dims[3];
    // Asking for dimensions needs no pixels, so the data stages are left pending, which
    // isDataModified() confirms below.
    second->getOutputData()->getDimensions(dims);
    EXPECT_EQ(take(), (Journal{"reader:geometry", "first:geometry", "second:geometry"}));
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(dims[2], 1);
    EXPECT_TRUE(second->getOutputData()->isDataModified());

    // Runs the pending data stages without repeating the geometry stages.
    second->getOutputData()->getSlice(0);
    EXPECT_EQ(take(), (Journal{"reader:data", "first:data", "second:data"}));
}

TEST_F(ChainTest, OnlyTheHeadOfTheChainIsAReader)
{
    // The walk alternates between outputs and filters: first's output, first, the reader's output,
    // the reader. The reader has no upstream, which ends the loop.
    isFilterObject* node = second->getInput();
    while (node->getUpstream() != nullptr) {
        node = node->getUpstream();
    }
    EXPECT_EQ(node, reader);
    EXPECT_TRUE(node->isReader());
    EXPECT_FALSE(first->isReader());
    EXPECT_FALSE(first->getOutputData()->isReader());
}

TEST(isImageFilterTest, LinkingTwiceToTheSameInputTakesOneReferenceAndUnlinkingGivesItBack)
{
    Journal journal;
    isImageData* data = isImageData::create();
    AddingFilter* filter = AddingFilter::create(&journal, "f");
    filter->setInputData(data);
    EXPECT_EQ(data->getReferenceCount(), 2u);
    // Linking raised both flags. They are lowered by hand so that a repeated link which raised
    // them again would show.
    filter->setGeometryModified(false);
    filter->setDataModified(false);
    filter->setInputData(data);
    EXPECT_EQ(data->getReferenceCount(), 2u);
    EXPECT_FALSE(filter->getGeometryModifiedFlag()) << "the same link again changes nothing";
    EXPECT_EQ(std::count(data->getConsumers().begin(), data->getConsumers().end(), filter), 1);

    // A null input removes the link: the reference and the consumer entry go, and both flags rise
    // because the result is now out of date.
    filter->setInputData(nullptr);
    EXPECT_EQ(data->getReferenceCount(), 1u);
    EXPECT_FALSE(hasConsumer(data, filter));
    EXPECT_EQ(filter->getInput(), nullptr);
    EXPECT_TRUE(filter->getGeometryModifiedFlag());
    EXPECT_TRUE(filter->getDataModifiedFlag());

    // Releasing a linked filter gives its reference back too.
    filter->setInputData(data);
    filter->release();
    EXPECT_EQ(data->getReferenceCount(), 1u);
    EXPECT_TRUE(data->getConsumers().empty());
    data->release();
}

TEST(isImageFilterTest, TheOutputIsNotAConsumerHoldsNoReferenceAndGoesWithTheFilter)
{
    Journal journal;
    AddingFilter* filter = AddingFilter::create(&journal, "f");
    isImageData* output = filter->getOutputData();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(filter->getOutput(), output);
    // The output points back to its filter without a reference. If it held one, the two would keep
    // each other alive and releasing the filter would never free it.
    EXPECT_EQ(output->getUpstream(), filter);
    EXPECT_TRUE(filter->getConsumers().empty());
    EXPECT_EQ(filter->getReferenceCount(), 1u) << "an output holds no reference on its filter";
    EXPECT_EQ(output->getReferenceCount(), 1u);
    EXPECT_TRUE(output->getGeometryModifiedFlag()) << "linking raises the flags";
    EXPECT_EQ(output->getPixelType(), isImageSDK::IS_PIXEL_INT16) << "a reset output";

    output->retain(); // as a viewer holding the output would
    // Destroys the filter, which drops its own reference and clears the output's upstream pointer.
    // The extra reference keeps the output alive, and the cleared pointer keeps update() from
    // following a dead filter.
    filter->release();
    EXPECT_EQ(output->getReferenceCount(), 1u);
    EXPECT_EQ(output->getUpstream(), nullptr);
    output->update(); // unlinked: nothing to pull, nothing breaks
    output->release();
}

TEST(isImageFilterTest, ConsumersReadingAFilterAreListedOnceAndHoldItsReference)
{
    Journal journal;
    AddingFilter* filter = AddingFilter::create(&journal, "f");
    isFilterObject* a = isFilterObject::create();
    isFilterObject* b = isFilterObject::create();
    a->setInputConnection(filter);
    b->setInputConnection(filter);
    // A repeated link adds neither an entry nor a reference, so the count is 3: the creator's, a's
    // and b's.
    a->setInputConnection(filter);
    EXPECT_EQ(filter->getConsumers(), (std::vector<isFilterObject*>{a, b}));
    EXPECT_EQ(filter->getReferenceCount(), 3u);

    // cleanup() unlinks a but leaves the object alive, so it still needs its release() at the end.
    a->cleanup();
    EXPECT_EQ(filter->getConsumers(), (std::vector<isFilterObject*>{b}));
    EXPECT_EQ(filter->getReferenceCount(), 2u);
    EXPECT_EQ(a->getUpstream(), nullptr);

    b->release();
    EXPECT_TRUE(filter->getConsumers().empty());
    EXPECT_EQ(filter->getReferenceCount(), 1u);
    a->release();
    filter->release();
}

TEST(isImageFilterTest, APlainNodeMakesAPlainOutputOnDemand)
{
    isFilterObject* node = isFilterObject::create();
    EXPECT_EQ(node->getId(), -1);
    EXPECT_FALSE(node->getGeometryModifiedFlag());
    // The first call makes the output and later calls return the same one. It is linked upstream
    // to the node but is not listed among the node's consumers.
    isFilterObject* output = node->getOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(node->getOutput(), output);
    EXPECT_EQ(output->getUpstream(), node);
    EXPECT_EQ(node->getReferenceCount(), 1u);
    EXPECT_TRUE(node->getConsumers().empty());
    output->update();
    EXPECT_FALSE(output->getGeometryModifiedFlag());
    EXPECT_FALSE(output->getDataModifiedFlag());
    node->release();
}

TEST(isImageFilterTest, ModifiedQuestionsReachUpTheChain)
{
    Journal journal;
    FakeReader* reader = FakeReader::create(&journal);
    AddingFilter* filter = AddingFilter::create(&journal, "f");
    filter->setInputData(reader->getOutputData());
    filter->getOutputData()->update();
    EXPECT_FALSE(filter->getOutputData()->isGeometryModified());

    // isGeometryModified() and isDataModified() ask the nodes above as well, one kind of change at
    // a time, so a raised geometry flag leaves the data answer false.
    reader->setGeometryModified(true);
    EXPECT_TRUE(filter->getOutputData()->isGeometryModified());
    EXPECT_FALSE(filter->getOutputData()->isDataModified());
    reader->setDataModified(true);
    EXPECT_TRUE(filter->getOutputData()->isDataModified());
    // The answer came from the reader's flag: raising a flag by hand does not copy it down, and
    // the output's own flag stays low until a pull.
    EXPECT_FALSE(filter->getOutputData()->getDataModifiedFlag());
    filter->release();
    reader->release();
}

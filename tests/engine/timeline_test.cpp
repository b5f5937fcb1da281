// Playing a script: loading, due blocks, events and their errors, part changes, the layer pass and overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/part.h"
#include "engine/part_audio.h"
#include "engine/timeline.h"
#include "engine_fixture.h"
#include "render/recording_device.h"
#include "render/texture.h"
#include "support/script_builder.h"

namespace {

// Small scripts are written to a file and played by a CTimeline on a recording device, with the
// clock set by hand; the checks read the layer stack, the engine's event log and the recorded
// device calls. Play loads a script and starts it at time 0, then FrameAt sets the clock and
// advances one frame. The test layer and the PNG loader are registered once per suite, before a
// script can ask for them, and a textured script gets a plain 4 by 4 picture instead of a decoded
// image. The event log keeps growing from frame to frame, so a test that wants one frame's events
// clears it first.
void FakePicture(const std::string&, std::vector<uint8_t>& pixels, int& width, int& height) {
    width = 4;
    height = 4;
    pixels.assign(4 * 4 * 3, 200);
}

// The timeline holds a pointer to the device, so it is declared after it and is destroyed before
// it.
class TimelineTest : public EngineTest {
protected:
    static void SetUpTestSuite() {
        CLayerFactory::Get().Register("TestLayer", CLayerFactory::Row<CTestLayer>());
        CTexture::RegisterLoader("png", &FakePicture);
    }
    void SetUp() override {
        EngineTest::SetUp();
        m_device.Open(nullptr, false, 640, 480, 32);
    }
    void TearDown() override {
        // The timeline goes before the audio is unset, because destroying it still stops music
        // through that audio object. Tests with a local FakeAudio repeat these two steps
        // themselves, since their object is gone by the time this runs.
        m_timeline.reset();
        SetPartAudio(nullptr);
        EngineTest::TearDown();
    }

    // Loads and starts the script at clock time 0.
    CTimeline& Play(const std::string& script, int startPart = 1) {
        m_folder.Write("show.txt", script);
        // A second Play in one test builds the new timeline first and then destroys the old one.
        // The member is set before loading, so it holds a timeline even when LoadScript throws.
        m_timeline = std::make_unique<CTimeline>(&m_device);
        m_timeline->LoadScript("show.txt");
        m_timeline->SetStartPart(startPart);
        // The part clock counts from the time at which Start is called, so the time must be set
        // first.
        At(0.0f);
        m_timeline->Start();
        return *m_timeline;
    }
    // Returns false once the show has ended; errors from the script or from a layer come out as
    // exceptions.
    bool FrameAt(float seconds) {
        At(seconds);
        return m_timeline->Advance();
    }
    // Names run from the bottom layer to the top one, which is also the drawing order. The cast
    // holds only because each script here creates nothing but TestLayer effects.
    std::vector<std::string> Stack() const {
        std::vector<std::string> names;
        for (const auto& layer : m_timeline->GetCurrentPart()->GetLayers()) {
            names.push_back(static_cast<CTestLayer*>(layer.get())->Label());
        }
        return names;
    }
    std::vector<std::string> EventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& event : EngineEvents()) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // starts-with test. The prefix is cut off, so "Init:a" is returned as "a".
            if (event.rfind(prefix, 0) == 0) found.push_back(event.substr(prefix.size()));
        }
        return found;
    }
    std::string ErrorAt(float seconds) {
        try {
            FrameAt(seconds);
        } catch (const CUserException& error) {
            return error.GetMessage();
        }
        // A text that no expected message equals, so a frame that fails to throw shows up as a
        // mismatch.
        return "<no error>";
    }
    // Each line in extra needs its own semicolon and line feed. The line feeds count, because
    // error messages give script line numbers.
    static std::string Create(const std::string& name, const std::string& extra = "") {
        return "CREATE TestLayer {\nNAME " + name + ";\n" + extra + "}\n";
    }

    ScriptFolder m_folder;
    CRecordingDevice m_device;
    std::unique_ptr<CTimeline> m_timeline;
};

using Names = std::vector<std::string>;

TEST_F(TimelineTest, LoadingBlockRunsBackwardsAndPlayBlocksInOrder) {
    Play("PART {\nTIME -1 {\n" + Create("A", "_Later 5;\n") + Create("B") + "}\nTIME 3 {\n" + Create("C") + Create("D") +
         "}\n}\n");
    // The loading block runs its last event first: B is created before A and ends up below it.
    EXPECT_EQ(Stack(), (Names{"B", "A"}));
    const auto& extra = static_cast<CTestLayer*>(m_timeline->GetCurrentPart()->GetLayers()[1].get())->GetExtraParams();
    // A parameter written with a leading underscore is not set on the layer but kept aside, with
    // the underscore removed.
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].first, "Later");
    FrameAt(3.0f);
    EXPECT_EQ(Stack(), (Names{"B", "A", "C", "D"}));
}

TEST_F(TimelineTest, OnlyTheFirstNegativeBlockRunsWhileLoading) {
    Play("PART {\nTIME -2 {\n" + Create("early") + "}\nTIME -1 {\n" + Create("first") + "}\n}\n");
    EXPECT_EQ(Stack(), (Names{"early"}));
    // The -1 block was left over by loading; at part time 0 it is already due, so the first frame
    // runs it.
    FrameAt(0.0f);
    EXPECT_EQ(Stack(), (Names{"early", "first"}));
}

TEST_F(TimelineTest, DueBlocksRunInTimeOrderEvenWhenLate) {
    Play("PART {\nTIME 5 {\n" + Create("c") + "}\nTIME 1 {\n" + Create("a") + "}\nTIME 2 {\n" + Create("b") +
         "}\nTIME 9 {\n" + Create("late") + "}\n}\n");
    FrameAt(0.5f);
    EXPECT_TRUE(EventsStartingWith("Init:").empty());
    // One frame catches up with three blocks written in the order 5, 1, 2. They run as 1, 2, 5,
    // and the block at 9 stays waiting.
    FrameAt(6.0f);
    EXPECT_EQ(EventsStartingWith("Init:"), (Names{"a", "b", "c"}));
    // A late layer starts at the time of the frame that created it, 6, and not at its block's own
    // time.
    for (const auto& layer : m_timeline->GetCurrentPart()->GetLayers()) EXPECT_FLOAT_EQ(layer->GetBaseTime(), 6.0f);
}

TEST_F(TimelineTest, LayersOfTheLoadingBlockStartWithThePartClock) {
    // Play would start at time 0, so the steps are written out here to start the part at 2.5
    // instead. At clock time 3.0 the part time is then 3.0 - 2.5 = 0.5.
    m_folder.Write("show.txt", "PART {\nTIME -1 {\n" + Create("a") + "}\n}\n");
    m_timeline = std::make_unique<CTimeline>(&m_device);
    m_timeline->LoadScript("show.txt");
    At(2.5f);
    m_timeline->Start();
    EXPECT_FLOAT_EQ(m_timeline->GetCurrentPart()->GetLayers()[0]->GetBaseTime(), 2.5f);
    At(3.0f);
    EXPECT_FLOAT_EQ(m_timeline->GetPartTime(), 0.5f);
}

TEST_F(TimelineTest, LayersOfOneFrameShareItsTimeWhileTheClockRuns) {
    Play("PART {\nTIME -1 {\n" + Create("a") + Create("b") + Create("c") + "}\n}\n");
    // In real time, and every reading of the counter a millisecond after the last.
    struct RunningClock {
        static int64_t Tick() {
            static int64_t counter = 0;
            return counter += 1'000'000;
        }
        RunningClock() {
            // With a fixed step the clock would not follow the counter, so that is switched off
            // before the counter is replaced.
            CClock::SetFixedStep(false, 0.0f);
            CClock::SetCounterSource(&Tick);
            CClock::Restart();
        }
        // A destructor puts the counter back even when the ASSERT_TRUE below leaves the test
        // early; a running counter would otherwise disturb later tests.
        ~RunningClock() {
            CClock::SetCounterSource(nullptr);
            CClock::Restart();
        }
    };
    std::vector<float> localTimes;
    {
        RunningClock running;
        ASSERT_TRUE(m_timeline->Advance());
        // The times are read while the counter is still running. If a layer asked the clock at
        // each call, neighbours would differ by a millisecond or more, which is why the checks
        // below compare for exact equality.
        for (const auto& layer : m_timeline->GetCurrentPart()->GetLayers()) localTimes.push_back(layer->GetLocalTime());
    }
    ASSERT_EQ(localTimes.size(), 3u);
    EXPECT_GT(localTimes[0], 0.0f);
    EXPECT_EQ(localTimes[1], localTimes[0]);
    EXPECT_EQ(localTimes[2], localTimes[0]);
}

TEST_F(TimelineTest, UpdateMovesRestartsAndFailsOnMissingNames) {
    Play("PART {\nTIME -1 {\n" + Create("bottom") + Create("top", "LifeTime 1;\n") +
         "}\nTIME 2 {\nUPDATE top {\nMOVE Bottom;\nValue 4;\n}\nDELETE nobody {\n}\n}\n"
         "TIME 4 {\nUPDATE top {\nRESTART Yes;\n}\n}\nTIME 6 {\nUPDATE ghost {\n}\n}\n}\n");
    // MOVE Bottom puts "top" under "bottom". The same block deletes a layer that does not exist,
    // which is no error, unlike the UPDATE of a missing name at 6.
    FrameAt(2.0f);
    EXPECT_EQ(Stack(), (Names{"top", "bottom"}));
    EngineEvents().clear();
    FrameAt(3.0f);  // the named, expired layer stays but is not drawn
    EXPECT_EQ(EventsStartingWith("Render:"), (Names{"bottom"}));
    EXPECT_EQ(Stack().size(), 2u);
    EngineEvents().clear();
    // RESTART gives "top" a new start time of 4, so its life of one second begins again and it is
    // drawn first, being the lowest layer.
    FrameAt(4.0f);
    EXPECT_EQ(EventsStartingWith("Render:"), (Names{"top", "bottom"}));
    EXPECT_EQ(ErrorAt(6.0f), "Could not find any layer named [ghost].");
}

TEST_F(TimelineTest, CreateAndDeleteInOneFrame) {
    Play("PART {\nTIME 1 {\n" + Create("brief") + "DELETE brief {\n}\n}\n}\n");
    // DELETE must find a layer created by the event just before it in the same block, and that
    // layer must still get its Release.
    FrameAt(1.0f);
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(EventsStartingWith("Release:"), (Names{"brief"}));
    EXPECT_TRUE(Logged("Destroying Layer [brief]"));
}

TEST_F(TimelineTest, PartEndStartsTheNextPartInTheSameFrame) {
    Play("PART {\nTIME -1 {\n" + Create("one") + "}\nTIME 2 {\nPARTEND ;\n}\n}\nPART {\nTIME -1 {\n" + Create("two") +
         "}\n}\n");
    EXPECT_EQ(m_timeline->GetPartNumber(), 1);
    // A single Advance ends part 1, releases its layer and runs the loading block of part 2. The
    // new part's clock starts at the current time, so the part time is 0 again.
    EXPECT_TRUE(FrameAt(2.0f));
    EXPECT_EQ(m_timeline->GetPartNumber(), 2);
    EXPECT_EQ(Stack(), (Names{"two"}));
    EXPECT_EQ(EventsStartingWith("Release:"), (Names{"one"}));
    EXPECT_FLOAT_EQ(m_timeline->GetPartTime(), 0.0f);
}

TEST_F(TimelineTest, EndStopsTheShowAndTheLastPartEndsIt) {
    Play("PART {\nTIME 1 {\nEND ;\n}\n}\nPART {\nTIME -1 {\n" + Create("never") + "}\n}\n");
    EXPECT_TRUE(FrameAt(0.5f));
    EXPECT_FALSE(FrameAt(1.0f));
    // END does not move on to part 2: its loading block would have left an Init event.
    EXPECT_TRUE(EventsStartingWith("Init:").empty());

    // PARTEND in the last part has no next part to start, so it also makes Advance return false.
    Play("PART {\nTIME 1 {\nPARTEND ;\n}\n}\n");
    EXPECT_FALSE(FrameAt(1.0f));
}

TEST_F(TimelineTest, StartPartSkipsEarlierParts) {
    Play("PART {\nTIME -1 {\n" + Create("one") + "}\n}\nPART {\nTIME -1 {\n" + Create("two") + "}\n}\n", 2);
    EXPECT_EQ(m_timeline->GetPartNumber(), 2);
    // Parts are counted from 1, and a skipped part does not even run its loading block.
    EXPECT_EQ(EventsStartingWith("Init:"), (Names{"two"}));
    m_folder.Write("show.txt", "PART {\n}\n");
    m_timeline = std::make_unique<CTimeline>(&m_device);
    m_timeline->LoadScript("show.txt");
    m_timeline->SetStartPart(3);
    // A start part beyond the last one is accepted by SetStartPart and refused only here, when the
    // part is needed.
    EXPECT_THROW(m_timeline->Start(), CUserException);
}

TEST_F(TimelineTest, ScriptWithoutPartHasNothingToDo) {
    try {
        Play("SHOWFPS Yes;\n");
        // Reached only if Play returns normally; it ends the test as failed.
        FAIL();
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "Nothing to be done... check for some missing PART block.");
    }
}

TEST_F(TimelineTest, UnknownEffectAndParameterStopTheShowWithLists) {
    Play("PART {\nTIME 1 {\nCREATE TestLayr {\n}\n}\nTIME 2 {\nCREATE TestLayer {\nNAME t;\nColour 1;\n}\n}\n}\n");
    std::string effect = ErrorAt(1.0f);
    // Only the beginning is compared, because the list that follows depends on which effects are
    // registered.
    EXPECT_EQ(effect.rfind("Could not find LayerEffect [TestLayr].\r\n Available are : \r\n", 0), 0u) << effect;
    EXPECT_NE(effect.find(" - TestLayer\r\n"), std::string::npos);
    // The failed block at 1 is not run again, or this frame would report TestLayr once more. The 7
    // is the script line of the CREATE, not of the Colour parameter two lines below it. NAME comes
    // before the bad parameter, so the message can already show "t".
    std::string param = ErrorAt(2.0f);
    EXPECT_EQ(param.rfind("Layer [Near show.txt(7) - CTestLayer - t]\r\nCould not find Parameter [Colour]", 0), 0u) << param;
}

TEST_F(TimelineTest, RenderingFailuresAreWrappedButUserErrorsPass) {
    Play("PART {\nTIME -1 {\n" + Create("title", "Fail render;\n") + "}\n}\n");
    // A general failure gets a message with the layer's class and name, while a CUserException, as
    // below, keeps its own text.
    EXPECT_EQ(ErrorAt(0.1f), "An error has occured while rendering : CTestLayer (id:title)");
    Play("PART {\nTIME -1 {\n" + Create("title", "Fail user;\n") + "}\n}\n");
    EXPECT_EQ(ErrorAt(0.1f), "layer's own message");
}

TEST_F(TimelineTest, OneExpiredAnonymousLayerIsRemovedPerFrame) {
    // The two layers without a name can be told apart only by their values, 1 and 2; "kept" leaves
    // its value at 0.
    Play("PART {\nTIME 0 {\nCREATE TestLayer {\nLifeTime 1;\nValue 1;\n}\nCREATE TestLayer {\nLifeTime 1;\nValue 2;\n}\n" +
         Create("kept", "LifeTime 1;\n") + "}\n}\n");
    FrameAt(0.0f);
    ASSERT_EQ(Stack().size(), 3u);
    auto values = [this] {
        std::vector<float> found;
        for (const auto& layer : m_timeline->GetCurrentPart()->GetLayers()) found.push_back(static_cast<CTestLayer*>(layer.get())->m_value);
        return found;
    };
    FrameAt(2.0f);
    // At 2.0 all three layers are past their life of one second, but just the first unnamed one
    // goes. The second needs another frame, and the named one stays because a later UPDATE could
    // restart it.
    EXPECT_EQ(values(), (std::vector<float>{2.0f, 0.0f}));
    FrameAt(2.01f);
    EXPECT_EQ(Stack(), (Names{"kept"}));
    FrameAt(3.0f);
    EXPECT_EQ(Stack(), (Names{"kept"}));
}

TEST_F(TimelineTest, DescriptionsStackUpwardsAndVanishNewestFirst) {
    // The percent sign checks that a description is printed as text and not used as a format
    // string.
    Play("PART {\nSHOWDESC Yes;\nTIME 1 {\nDESC one;\n}\nTIME 2 {\nDESC two;\n}\nTIME 3 {\nDESC \"three 100%\";\n}\n}\n");
    auto printed = [this](float seconds) {
        // Clearing the log limits the result to the lines printed by this one frame.
        m_device.ResetLog();
        FrameAt(seconds);
        std::vector<std::string> lines;
        for (const RecordedCall& call : m_device.Calls()) {
            if (call.name == "Print") lines.push_back(call.text + "@" + std::to_string(static_cast<int>(call.args[1])));
        }
        return lines;
    };
    FrameAt(1.0f);
    FrameAt(2.0f);
    // The first line sits 20 pixels above the bottom of the 480 pixel screen, and each newer one
    // 20 higher: 460, 440, 420.
    EXPECT_EQ(printed(3.0f), (Names{"one@460", "two@440", "three 100%@420"}));
    // The first description is 7 seconds old here, yet it stays, because nothing is removed until
    // the newest one is more than 5 seconds old. After that one line goes per frame. It is still
    // printed in the frame at 8.01, so the count first drops at 8.02.
    EXPECT_EQ(printed(8.0f).size(), 3u);
    EXPECT_EQ(printed(8.01f).size(), 3u);
    EXPECT_EQ(printed(8.02f).size(), 2u);
    EXPECT_EQ(printed(8.03f).size(), 1u);
    EXPECT_EQ(printed(8.04f).size(), 0u);
}

TEST_F(TimelineTest, LoadingScreenDrawsTheImageAndAlternatesFrames) {
    Play("PART {\nLOADINGIMG back.png,0.5,0.5;\nLOADINGANIM \"a.png,0.1,0.2,0.1,0.1;b.png,0.1,0.2,0.1,0.1;bad.png,1\";\n"
         "TIME -1 {\n" + Create("x") + Create("y") + "}\n}\n");
    // Once at the start and once after each of the two loading events.
    EXPECT_EQ(m_device.CountCalls("Present"), 3);
    std::vector<std::string> frames;
    for (const RecordedCall& call : m_device.Calls()) {
        // The background is set again for every loading screen and is left out, so that only
        // animation frames remain.
        if (call.name == "SetTexture" && call.text != "back.png") frames.push_back(call.text);
    }
    // Two frames over three screens wrap round to the first. The entry "bad.png,1" lacks most of
    // its numbers and is dropped without an error.
    EXPECT_EQ(frames, (Names{"a.png", "b.png", "a.png"}));
    const RecordedDraw& image = m_device.Draws().front();
    ASSERT_EQ(image.vertices.size(), 4u);
    // Half the size means a quad from -0.25 to 0.25 around the centre, and vertex 0 is its lower
    // right corner.
    EXPECT_FLOAT_EQ(image.vertices[0].x, 0.25f);
    EXPECT_FLOAT_EQ(image.vertices[0].y, -0.25f);
    // Texture coordinates stay 0.002 inside the picture's edges, giving 0.998 on the right and
    // 0.002 at the other end.
    EXPECT_FLOAT_EQ(image.vertices[0].u0, 0.998f);
    EXPECT_FLOAT_EQ(image.vertices[3].x, -0.25f);
    EXPECT_FLOAT_EQ(image.vertices[3].v0, 0.002f);
    const RecordedDraw& frame = m_device.Draws()[1];
    // The frame is centred on (0.1, 0.2) with size 0.1, so its lower right corner is (0.1 + 0.05,
    // 0.2 - 0.05).
    EXPECT_FLOAT_EQ(frame.vertices[0].x, 0.15f);
    EXPECT_FLOAT_EQ(frame.vertices[0].y, 0.15f);
}

TEST_F(TimelineTest, SpeedKeysFollowTimeStretch) {
    const float speeds[12] = {1, 2, 3, 4, 10, 0.5f, 0.25f, 0.1f, 0.05f, 0, 0, 10};
    // 0x70 is the virtual key code of F1, so the table runs from F1 to F12.
    for (int key = 0; key < 12; ++key) EXPECT_FLOAT_EQ(CTimeline::SpeedForKey(0x70 + key), speeds[key]);
    Play("PART {\n}\n");
    // Without TIMESTRETCH in the script the key is reported as not handled.
    EXPECT_FALSE(m_timeline->HandleSpeedKey(0x71));
    Play("TIMESTRETCH Yes;\nPART {\n}\n");
    EXPECT_TRUE(m_timeline->HandleSpeedKey(0x71));
    EXPECT_FLOAT_EQ(CClock::GetSpeed(), 2.0f);
    // The speed belongs to the clock, which all tests share, so it must be set back.
    CClock::SetSpeed(1.0f);
}

// Writes down the audio calls in the order in which they arrive. The music and sample objects
// point back to it, so it must outlive the timeline that owns them.
class FakeAudio : public CPartAudio {
public:
    struct Sample : CLoadingSample {
        explicit Sample(FakeAudio* audio) : m_audio(audio) {}
        void Finish() override { m_audio->events.push_back("finish"); }
        void Abort() override { m_audio->events.push_back("abort"); }
        FakeAudio* m_audio;
    };
    struct Music : CPartMusic {
        explicit Music(FakeAudio* audio) : m_audio(audio) {}
        // There is no stop call: the music ends when its owner destroys the object, and that is
        // what gets recorded.
        ~Music() override { m_audio->events.push_back("music stop"); }
        // Kept out of the event list, because it may be called in every frame and would bury the
        // events under test.
        void FollowSpeed(float speed) override { m_audio->lastSpeed = speed; }
        FakeAudio* m_audio;
    };
    std::unique_ptr<CPartMusic> StartMusic(const CPart& part) override {
        events.push_back("music " + part.GetMusicStreamFile());
        return std::make_unique<Music>(this);
    }
    std::shared_ptr<CLoadingSample> StartLoadingSample(const unsigned char* data, size_t size) override {
        // The bytes have no terminating zero, so the string is built with their size.
        events.push_back("sample " + std::string(reinterpret_cast<const char*>(data), size));
        return std::make_shared<Sample>(this);
    }
    void StopAll() override { events.push_back("stop all"); }
    std::vector<std::string> events;
    float lastSpeed = 0.0f;
};

TEST_F(TimelineTest, MusicAndTheLoadingSampleFollowTheParts) {
    FakeAudio audio;
    SetPartAudio(&audio);
    m_folder.Write("wait.wav", "WAV");
    Play("PART {\nMUSICSTREAM one.ogg;\nNEXTLOAD_SAMPLE wait.wav;\nTIME 20 {\nPARTEND ;\n}\n}\nPART {\nMUSICSTREAM two.ogg;\n}\n");
    EXPECT_EQ(audio.events, (Names{"music one.ogg"}));
    CClock::SetSpeed(2.0f);
    FrameAt(18.0f);
    // The speed reaches the music in a frame that leaves no other audio event.
    EXPECT_FLOAT_EQ(audio.lastSpeed, 2.0f);
    CClock::SetSpeed(1.0f);
    EXPECT_EQ(audio.events.size(), 1u);
    // The sample starts when less than 2 seconds remain before the PARTEND at 20: not yet at 18.0,
    // but at 18.01.
    FrameAt(18.01f);
    EXPECT_EQ(audio.events.back(), "sample WAV");
    FrameAt(20.0f);
    // The sample covers the change of parts: it finishes only after the old music has stopped and
    // the new music has started.
    EXPECT_EQ(audio.events, (Names{"music one.ogg", "sample WAV", "music stop", "music two.ogg", "finish"}));
    m_timeline.reset();
    // "stop all" was not in the list above, so it came from this reset, ahead of the music's own
    // end.
    EXPECT_EQ(audio.events.back(), "music stop");
    EXPECT_NE(std::find(audio.events.begin(), audio.events.end(), "stop all"), audio.events.end());

    try {
        // A missing sample file is reported as the script starts, not shortly before the part's
        // end when the sample would be played.
        Play("PART {\nNEXTLOAD_SAMPLE missing.wav;\n}\n");
        FAIL();
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "Cannot open [missing.wav]");
    }
    m_timeline.reset();
    SetPartAudio(nullptr);
}

TEST_F(TimelineTest, RestartingAPartLoadsItAgainAndStopsItsSamples) {
    FakeAudio audio;
    SetPartAudio(&audio);
    m_folder.Write("wait.wav", "WAV");
    Play("PART {\nNEXTLOAD_SAMPLE wait.wav;\nTIME -1 {\n" + Create("loaded") + "}\nTIME 1 {\n" + Create("later") +
         "}\nTIME 10 {\nPARTEND ;\n}\n}\nPART {\nTIME -1 {\n" + Create("second") + "}\n}\n");
    FrameAt(9.0f);
    EXPECT_EQ(Stack(), (Names{"loaded", "later"}));
    ASSERT_TRUE(m_timeline->GetCurrentPart()->HasLoadingSample());

    // Seeking back: the part loads as at its start, the loading sample stops, the play blocks run again.
    At(0.0f);
    // The part clock restarts at the current time, which was just set to 0, so "later" is due
    // again at 1. Its layer from the first run is gone.
    m_timeline->RestartAt(1);
    EXPECT_EQ(Stack(), (Names{"loaded"}));
    EXPECT_NE(std::find(audio.events.begin(), audio.events.end(), "abort"), audio.events.end());
    EXPECT_FALSE(m_timeline->GetCurrentPart()->HasLoadingSample());
    FrameAt(1.0f);
    EXPECT_EQ(Stack(), (Names{"loaded", "later"}));

    m_timeline->RestartAt(2);
    EXPECT_EQ(m_timeline->GetPartNumber(), 2);
    EXPECT_EQ(Stack(), (Names{"second"}));
    m_timeline->RestartAt(1);
    EXPECT_EQ(Stack(), (Names{"loaded"}));

    // The numbers just below and just above the valid range of 1 to 2.
    for (int outside : {0, 3}) {
        try {
            m_timeline->RestartAt(outside);
            // Unlike FAIL, this does not leave the test, so the other number is still tried.
            ADD_FAILURE() << outside;
        } catch (const CUserException& error) {
            EXPECT_EQ(error.GetMessage(), "Cannot start at part " + std::to_string(outside) + ": the script has 2 parts.");
        }
    }
    m_timeline.reset();
    SetPartAudio(nullptr);
}

TEST_F(TimelineTest, FramesWithoutDrawingRunTheLayersAndDrawNothing) {
    Play("PART {\nTIME 0 {\n" + Create("a") + "}\nTIME 1 {\n" + Create("b") + "}\n}\n");
    m_device.ResetLog();
    At(0.0f);
    ASSERT_TRUE(m_timeline->AdvanceWithoutDrawing());
    At(1.0f);
    ASSERT_TRUE(m_timeline->AdvanceWithoutDrawing());
    // "a" runs in both frames and "b" only in the second: rendering code is called although no
    // draw reaches the log.
    EXPECT_EQ(EventsStartingWith("Render:"), (Names{"a", "a", "b"}));
    EXPECT_EQ(Stack(), (Names{"a", "b"}));
    EXPECT_TRUE(m_device.Draws().empty());
    // Discarding is switched on for the frame only; left on, it would swallow the draws of the
    // next normal frame.
    EXPECT_FALSE(m_device.AreDrawsDiscarded());
    // Once drawing again, the same layers draw.
    FrameAt(2.0f);
    EXPECT_EQ(m_device.Draws().size(), 2u);
}

}  // namespace

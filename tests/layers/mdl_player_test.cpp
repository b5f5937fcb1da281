// The scene player on the recording device: its parameters, the camera, the viewport, the frame
// from local time, its modifiers' order, moves, second pass and expiry, and its errors.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "layer_fixture.h"
#include "layers/mdl_player.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

// Drives the player with script events and compares what its modifiers note with the expected
// order. Each test modifier appends its steps to one list shared by the whole process, so the list
// has to be cleared before a stretch is compared. The fixture serves a small scene from memory,
// with one cube and two cameras, and the tests create, move and delete modifiers through
// ApplyChildren, then tick the player at chosen clock times.
std::vector<std::string>& ModifierEvents() {
    static std::vector<std::string> events;
    return events;
}

// Notes each step it is asked for, under its name.
class COrderModifier : public CMDLModifier {
public:
    // Bound to the base's flag, so a script parameter can ask for the second pass.
    COrderModifier(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
        BindBool("SecondPass", &m_secondPass);
    }
    void Init() override {
        InitBase();
        ModifierEvents().push_back("init:" + m_name);
    }
    void Release() override { ModifierEvents().push_back("release:" + m_name); }
    const char* GetScriptName() const override { return "OrderTest"; }
    void PreRender(const FrameContext&) override { ModifierEvents().push_back("pre:" + m_name); }
    void Render(const FrameContext&) override { ModifierEvents().push_back("render:" + m_name); }
};

// Here name is the registered type and userName the modifier's own name. With atBottom the
// modifier goes to the front of the list, otherwise to the end.
ScriptEvent Create(const std::string& userName, std::vector<ScriptParam> params = {}, bool atBottom = false) {
    ScriptEvent event;
    event.op = EventOp::Create;
    event.name = "OrderTest";
    event.userName = userName;
    event.insertAtBottom = atBottom ? 1 : 0;
    event.location = "show.txt(7)";
    event.params = std::move(params);
    return event;
}

// Unlike in Create, name is the modifier's own name. kMoveTop takes it to the end of the list,
// kMoveBottom to the front.
ScriptEvent Update(const std::string& name, int32_t move, std::vector<ScriptParam> params = {}) {
    ScriptEvent event;
    event.op = EventOp::Update;
    event.name = name;
    event.move = move;
    event.params = std::move(params);
    return event;
}

ScriptEvent Delete(const std::string& name) {
    ScriptEvent event;
    event.op = EventOp::Delete;
    event.name = name;
    return event;
}

class MDLPlayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        CModifierFactory::Get().Register("OrderTest", CModifierFactory::Row<COrderModifier>());
        // The list is static and still holds the notes of earlier tests, down to the releases of
        // their players.
        ModifierEvents().clear();
        Mdl4Chunk root = Root(200);
        root.Add(CubeMeshe("Cube", {0, 0, 0}));
        // The cameras lie on different axes, so one coordinate of the device's camera position
        // tells which is in use.
        root.Add(Camera("Cam1", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, 0}));
        root.Add(Camera("Cam2", "", {10, 0, 0}, 1.3f, 0, "", {0, 0, 0}));
        Serve("city.kyrelmdl4", BuildMdl4(root));
    }
    void TearDown() override {
        // The names are withdrawn while m_files still holds the bytes they were registered with.
        for (const std::string& name : m_served) RemoveEmbeddedResource(name);
        LayerTest::TearDown();
    }
    void Serve(const std::string& name, std::vector<unsigned char> bytes) {
        m_files.push_back(std::move(bytes));
        // The pointer leads into m_files, so the bytes are stored first and stay there until the
        // fixture is destroyed.
        RegisterEmbeddedResource(name, m_files.back().data(), m_files.back().size());
        m_served.push_back(name);
    }
    OwnedLayer<CMDLPlayer> MakePlayer(ParamList params) {
        // Parameters are set in list order, so the scene file comes before whatever the test adds.
        params.insert(params.begin(), {"MDLFile", "city.kyrelmdl4"});
        return Make<CMDLPlayer>(params);
    }
    // Returns an empty text when nothing is thrown. On an exception the owning pointer in Make
    // still releases and deletes the player.
    std::string InitError(const ParamList& params) {
        try {
            Make<CMDLPlayer>(params);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
    std::vector<std::string> Names(const CMDLPlayer& player) {
        std::vector<std::string> names;
        for (CMDLModifier* modifier : player.GetModifiers()) names.push_back(modifier->GetName());
        return names;
    }
    std::vector<std::string> TickEvents(CMDLPlayer& player, float time) {
        // Drops the notes of creation and earlier ticks, so the result covers this tick alone.
        ModifierEvents().clear();
        TickAt(player, {time});
        return ModifierEvents();
    }

private:
    std::list<std::vector<unsigned char>> m_files;
    std::vector<std::string> m_served;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(MDLPlayerTest, FrameFollowsLocalTimeAtThirtyPerSecond) {
    // Local time times 30: CameraStartTime adds to it, (2 + 1) * 30 = 90, and StartTime takes
    // away, (2 - 1) * 30 = 30. ForceFrame holds its frame whatever the time.
    struct Case {
        ParamList params;
        float time;
        float frame;
    } cases[] = {
        {{}, 2.0f, 60.0f},
        {{{"CameraStartTime", "1.0"}}, 2.0f, 90.0f},
        {{{"ForceFrame", "40"}}, 3.0f, 40.0f},
        {{{"ForceFrame", "40"}}, 5.5f, 40.0f},
        {{{"StartTime", "1.0"}}, 2.0f, 30.0f},
    };
    for (const Case& c : cases) {
        auto player = MakePlayer(c.params);
        TickAt(*player, {c.time});
        EXPECT_FLOAT_EQ(player->GetScene()->GetLastFrame(), c.frame) << c.time;
    }
}

TEST_F(MDLPlayerTest, ParametersReachTheDeviceAndTheScene) {
    auto player = MakePlayer({{"NearPlane", "2.5"},
                              {"FarPlane", "300"},
                              {"ShowBBoxes", "Yes"},
                              {"VPCorner", "50,0,0"},
                              {"VPSize", "50,50,0"}});
    CScene* scene = player->GetScene();
    EXPECT_EQ(scene->GetDrawPass(), ScenePass::Plain);
    TickAt(*player, {1.0f});
    EXPECT_FLOAT_EQ(m_device.GetNearPlane(), 2.5f);
    EXPECT_FLOAT_EQ(m_device.GetFarPlane(), 300.0f);
    EXPECT_TRUE(scene->showBoxes);
    EXPECT_FALSE(scene->showFaceCount);
    EXPECT_EQ(m_device.CountCalls("Print"), 0);

    // TickAt empties the call log before ticking, so these are the calls of one frame: the
    // player's rectangle, then all zeros, so that the rectangle does not stay set.
    std::vector<std::vector<double>> viewports;
    for (const RecordedCall& call : m_device.Calls())
        if (call.name == "SetViewport") viewports.push_back(call.args);
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0], (std::vector<double>{50, 0, 50, 50}));
    EXPECT_EQ(viewports[1], (std::vector<double>{0, 0, 0, 0}));

    player->SetParam("MotionBlur", "Yes");
    // The pass changes as soon as the parameter is set, without waiting for a tick.
    EXPECT_EQ(scene->GetDrawPass(), ScenePass::TimeBlur);
    player->SetParam("BlurImgCount", "3");
    TickAt(*player, {1.5f});
    EXPECT_GE(m_device.CountCalls("Clear"), 4) << "three ghost images";
    player->SetParam("MotionBlur", "No");
    EXPECT_EQ(scene->GetDrawPass(), ScenePass::Plain);
    EXPECT_FALSE(scene->ghostPass);
}

TEST_F(MDLPlayerTest, CameraChosenByNameAndChangedLater) {
    auto player = MakePlayer({{"CurrentCamera", "Cam2"}});
    CScene* scene = player->GetScene();
    // The choice is known before the first tick; the scene's current camera is checked only after
    // one.
    ASSERT_NE(player->GetChosenCamera(), nullptr);
    EXPECT_EQ(player->GetChosenCamera()->GetName(), "Cam2");
    TickAt(*player, {0.5f});
    EXPECT_EQ(scene->GetCurrentCamera()->GetName(), "Cam2");
    EXPECT_FLOAT_EQ(m_device.GetCameraPosition()[0], 10.0f);

    player->SetParam("CurrentCamera", "Cam1");
    TickAt(*player, {0.6f});
    EXPECT_EQ(scene->GetCurrentCamera()->GetName(), "Cam1");
    EXPECT_FLOAT_EQ(m_device.GetCameraPosition()[2], -10.0f);

    // On a running player an unknown name throws from SetParam itself, not at the next tick.
    EXPECT_THROW(player->SetParam("CurrentCamera", "Cam9"), std::exception);
}

TEST_F(MDLPlayerTest, MissingFileOrCameraStopsTheShow) {
    // InitError passes the list on as it is, without MakePlayer's default scene, so each case
    // names its own file.
    EXPECT_EQ(InitError({{"MDLFile", "nowhere.kyrelmdl4"}}), "Unable to open [nowhere.kyrelmdl4]");
    EXPECT_EQ(InitError({{"MDLFile", "city.kyrelmdl4"}, {"CurrentCamera", "Cam9"}}),
              "Could not find any camera named [Cam9]");
}

TEST_F(MDLPlayerTest, ModifiersPreparedInListOrderAndDrawnInReverse) {
    auto player = MakePlayer({});
    player->ApplyChildren({Create("A"), Create("B"), Create("C", {}, true)}, TestFrame());
    // Initialised in the order of the events, although C then stands first in the list.
    EXPECT_EQ(ModifierEvents(), (Events{"init:A", "init:B", "init:C"}));
    EXPECT_EQ(Names(*player), (Events{"C", "A", "B"}));
    EXPECT_EQ(player->GetModifiers()[1]->GetLocation(), "show.txt(7)");
    EXPECT_EQ(player->GetModifiers()[1]->GetScene(), player->GetScene());
    EXPECT_EQ(TickEvents(*player, 1.0f),
              (Events{"pre:C", "pre:A", "pre:B", "render:B", "render:A", "render:C"}));

    // The steps build on each other, starting from C, A, B. Deleting an unknown name changes
    // nothing, while updating one throws, as checked below.
    struct Move {
        ScriptEvent event;
        Events order;
    } moves[] = {
        {Update("C", kMoveTop), {"A", "B", "C"}},
        {Update("B", kMoveBottom), {"B", "A", "C"}},
        {Update("A", kMoveNone), {"B", "A", "C"}},
        {Delete("A"), {"B", "C"}},
        {Delete("Nobody"), {"B", "C"}},
    };
    for (const Move& move : moves) {
        player->ApplyChildren({move.event}, TestFrame());
        EXPECT_EQ(Names(*player), move.order) << move.event.name;
    }
    EXPECT_EQ(TickEvents(*player, 1.5f), (Events{"pre:B", "pre:C", "render:C", "render:B"}));

    try {
        player->ApplyChildren({Update("Nobody", kMoveNone)}, TestFrame());
        FAIL() << "an update of a missing modifier must stop the show";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Could not find any MDLModifier named [Nobody].");
    }
}

TEST_F(MDLPlayerTest, SecondPassDrawsTheOthersAgainAfterwards) {
    auto player = MakePlayer({});
    player->ApplyChildren({Create("Plain"), Create("Glow", {{"SecondPass", "Yes"}}), Create("Other")}, TestFrame());
    // The first pass runs backwards through the list. Because Glow asks for a second pass, the
    // others are then drawn once more, this time in list order and without Glow.
    EXPECT_EQ(TickEvents(*player, 1.0f), (Events{"pre:Plain", "pre:Glow", "pre:Other", "render:Other", "render:Glow",
                                                "render:Plain", "render:Plain", "render:Other"}));
}

TEST_F(MDLPlayerTest, OneExpiredModifierRemovedPerFrame) {
    auto player = MakePlayer({});
    player->ApplyChildren({Create("", {{"LifeTime", "1"}}), Create("", {{"LifeTime", "1"}}), Create("Kept", {{"LifeTime", "1"}})}, TestFrame());
    // Two were created without a name, so the names they ended up with are read back for
    // comparison.
    Events names = Names(*player);
    ASSERT_EQ(names.size(), 3u);
    TickAt(*player, {0.5f});
    EXPECT_EQ(Names(*player).size(), 3u);
    TickEvents(*player, 2.0f);
    // All three are past their one second by now, yet only the first unnamed one goes in this
    // tick.
    EXPECT_EQ(Names(*player), (Events{names[1], "Kept"}));
    // The release is noted last, after anything the modifiers did in the same tick.
    EXPECT_EQ(ModifierEvents().back(), "release:" + names[0]);
    TickAt(*player, {2.1f});
    // A named modifier stays until the script deletes it.
    EXPECT_EQ(Names(*player), Events{"Kept"});
    // One more tick, with no unnamed modifier left to go first, shows that Kept is not merely
    // waiting its turn.
    TickAt(*player, {2.2f});
    EXPECT_EQ(Names(*player), Events{"Kept"});
}

TEST_F(MDLPlayerTest, RegisteredAsMDLPlayer) {
    CLayer* layer = CLayerFactory::Get().Create(&m_device, "MDLPlayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetClassName(), "CMDLPlayer");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the name open.
    EXPECT_EQ(layer->GetName().rfind("MDLPlayer Layer [", 0), 0u);
    delete layer;
}

TEST_F(MDLPlayerTest, StartTimeAndReleaseReachEveryModifierInOrder) {
    auto player = MakePlayer({});
    player->ApplyChildren({Create("A"), Create("B")}, TestFrame());
    // Set after the modifiers exist, so the player has to pass the new time on to them.
    player->SetStartTime(5.0f);
    EXPECT_FLOAT_EQ(player->GetBaseTime(), 5.0f);
    for (CMDLModifier* modifier : player->GetModifiers()) EXPECT_FLOAT_EQ(modifier->GetBaseTime(), 5.0f);
    ModifierEvents().clear();
    // The owning pointer calls Release again when the test ends, so a second call must find the
    // list empty and do no harm.
    player->Release();
    EXPECT_EQ(ModifierEvents(), (Events{"release:A", "release:B"}));
    EXPECT_TRUE(player->GetModifiers().empty());
}

// The game object's life: start-spot tables, picture loading, construction and teardown, set-up and
// the reset of a round. The frame, touch, clock and screen code live in the other SwishmoGame*.cpp units.

#include "game/SwishmoGame.h"

#include <cstdlib>  // rand, srand
#include <ctime>    // time

#include "Host/Media.h"
#include "game/SwishmoGameInternal.h"
#include "store/ScoreDbManager.h"

// Sets the game object up and starts each round over. The constructor leaves every picture field
// null, which lets LoadPicture delete the old content of a field even on the first load. Game_Init
// seeds the random generator, loads the pictures, picks the background and sizes the two sprites,
// then hands over to GoToGameMain. That method clears the round's state, deletes the balls in
// flight and puts the waiting ball on a random spot. The points of the spot travel in the ball's
// user_ints[4], where the scoring code finds them.
const int BallPoses3[7][2] = {{580, 318}, {684, 248}, {760, 254}, {710, 318}, {596, 372}, {648, 334}, {564, 256}};
const int BallPoses2[12][2] = {{382, 342}, {198, 372}, {198, 240}, {376, 226}, {268, 352}, {496, 282},
                               {268, 372}, {364, 270}, {440, 348}, {534, 268}, {536, 328}, {530, 380}};

namespace swishmo_game {

// The counts must follow the row counts of the two tables: 7 far rows plus 12 near rows make the
// 19 spots.
static const int kFarSpotCount = 7;
static const int kSpotCount = 19;
static const int kFarSpotPoints = 75;
static const int kNearSpotPoints = 50;

// r is not checked, so it must be in 0..18. Spot 6 is the last far row, (564, 256) for 75 points;
// spot 7 becomes near row 0, (382, 342) for 50; spot 18 becomes near row 11.
void PlaceAtStartSpot(BOB& ball, int r) {
    int x, y, points;
    if (r < kFarSpotCount) {
        x = BallPoses3[r][0];
        y = BallPoses3[r][1];
        points = kFarSpotPoints;
    } else {
        x = BallPoses2[r - kFarSpotCount][0];
        y = BallPoses2[r - kFarSpotCount][1];
        points = kNearSpotPoints;
    }
    ball.x = static_cast<float>(x);
    ball.y = static_cast<float>(y);
    ball.user_ints[4] = points;
}

int DrawStartSpot() { return rand() % kSpotCount; }

}  // namespace swishmo_game

using namespace swishmo_game;

// The ending of the name alone selects the pixel format; with another ending nothing is decoded
// and the result stays null. The decoder is deleted on each path, while the bitmap passes to the
// caller.
Host::Graphics::Bitmap* GetBitmapN(const Host::Base::String& name) {
    Host::Media::Image* image = new Host::Media::Image();
    image->Construct();
    Host::Base::String path(L"/Res/");
    path.Append(name);

    Host::Graphics::Bitmap* bitmap = nullptr;
    if (path.EndsWith(L"jpg") || path.EndsWith(L"bmp")) {
        bitmap = image->DecodeN(path, Host::Graphics::BITMAP_PIXEL_FORMAT_RGB565);
    } else if (path.EndsWith(L"png")) {
        // PNG keeps its alpha channel, so transparent parts survive; RGB565 has no room for one.
        bitmap = image->DecodeN(path, Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
    } else if (path.EndsWith(L"gif")) {
        bitmap = image->DecodeN(path, Host::Graphics::BITMAP_PIXEL_FORMAT_RGB565);
    }
    delete image;
    return bitmap;
}

// Loads a picture into its field, releasing whatever the field held before.
static void LoadPicture(Host::Graphics::Bitmap*& field, const wchar_t* name) {
    // Deleting first means a failed load leaves the field null, not pointing at the old picture.
    delete field;
    field = GetBitmapN(name);
}

// m_nLastScoredShot starts at -2 because CheckX2 gives a bonus for neighbouring shot numbers: shot
// 0 then has a gap of 2 and shot 1 a gap of 3, so a first basket cannot count as a pair.
SwishmoGame::SwishmoGame()
    : m_pBmpBall(nullptr),
      m_pBmpBg(nullptr),
      m_pBmpBg1(nullptr),
      m_pBmpBg2(nullptr),
      m_pBmpBg3(nullptr),
      m_pBmpBg4(nullptr),
      m_pBmpBasket(nullptr),
      m_pBmpBoard(nullptr),
      m_pBmpX2(nullptr),
      m_pBmpX3(nullptr),
      m_pBmpWow(nullptr),
      m_pBmpYehaa(nullptr),
      m_pBmpClean(nullptr),
      m_pBmpSettings(nullptr),
      m_pBmpBack(nullptr),
      m_pBmpTimeUp(nullptr),
      m_pBmpPlayAgain(nullptr),
      m_pBmpBallStart(nullptr),
      m_pBmpTarget(nullptr),
      m_pBmpCheckMark(nullptr),
      m_pBmpCheckUnmark(nullptr),
      m_pBmpScore(nullptr),
      m_pBmpHighScore(nullptr),
      m_bAiming(false),
      m_nScore(0),
      m_llLastTicks(0),
      m_llLastPipRemain(0),
      m_llElapsed(0),
      m_nLastScoredShot(-2),
      m_nShotCount(0),
      m_nBonusShot(0),
      m_bX2(false),
      m_bX3(false),
      m_bShowWow(false),
      m_bShowYehaa(false),
      m_bShowClean(false),
      m_nWowFrames(0),
      m_nYehaaFrames(0),
      m_nCleanFrames(0),
      m_nGameState(0),
      m_bBackPressed(false),
      m_bSettingsPressed(false),
      m_bPlayAgainPressed(false),
      m_bClockRunning(false),
      m_bBgPressed{false, false, false, false},
      m_nIndexOfBg(0),
      m_bClockPaused(false) {
    m_ballList.Construct();
    // Give the two sprites defined, frameless contents until Game_Init creates them for real.
    Create_BOB(&m_bobBallStart, 0, 0, 0, 0, 1, BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE, 0, 0, 8);
    Create_BOB(&m_bobTarget, 0, 0, 0, 0, 1, BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE, 0, 0, 8);
}

SwishmoGame::~SwishmoGame() {
    m_ballList.RemoveAll(true);
    // A new picture field has to be added to this table to be released. m_pBmpBg stays out of it,
    // since its bitmap would otherwise be deleted twice.
    Host::Graphics::Bitmap** owned[] = {
        &m_pBmpBall,     &m_pBmpBg1,       &m_pBmpBg2,    &m_pBmpBg3,        &m_pBmpBg4,      &m_pBmpBasket,
        &m_pBmpBoard,    &m_pBmpX2,        &m_pBmpX3,     &m_pBmpWow,        &m_pBmpYehaa,    &m_pBmpClean,
        &m_pBmpSettings, &m_pBmpBack,      &m_pBmpTimeUp, &m_pBmpPlayAgain,  &m_pBmpBallStart, &m_pBmpTarget,
        &m_pBmpCheckMark, &m_pBmpCheckUnmark, &m_pBmpScore, &m_pBmpHighScore};
    for (Host::Graphics::Bitmap** field : owned) {
        delete *field;
        *field = nullptr;
    }
    m_pBmpBg = nullptr;  // an alias of one of the four backgrounds
}

// Returns 1 even when pictures fail to load; their fields are then null and the drawing helpers
// skip them.
int SwishmoGame::Game_Init() {
    srand(static_cast<unsigned>(time(nullptr)));

    LoadPicture(m_pBmpBall, L"ball.png");
    LoadPicture(m_pBmpBg1, L"background1.png");
    LoadPicture(m_pBmpBg2, L"background2.png");
    LoadPicture(m_pBmpBg3, L"background3.png");
    LoadPicture(m_pBmpBg4, L"background4.png");

    // Set beforehand, so a read that leaves the variable untouched selects the first background.
    m_nIndexOfBg = 0;
    ScoreDbManager::GetIndexOfBg(m_nIndexOfBg);
    // Copies the pointers, so it has to come after the four loads. Reloading a background later
    // would leave m_pBmpBg pointing at a deleted bitmap until it is chosen again.
    Host::Graphics::Bitmap* backgrounds[4] = {m_pBmpBg1, m_pBmpBg2, m_pBmpBg3, m_pBmpBg4};
    if (m_nIndexOfBg < 0 || m_nIndexOfBg > 3) m_nIndexOfBg = 0;  // a stored index we never write
    m_pBmpBg = backgrounds[m_nIndexOfBg];

    LoadPicture(m_pBmpBasket, L"basket.png");
    LoadPicture(m_pBmpBoard, L"board.png");
    LoadPicture(m_pBmpX2, L"X2.png");
    LoadPicture(m_pBmpX3, L"X3.png");
    LoadPicture(m_pBmpWow, L"wow.png");
    LoadPicture(m_pBmpYehaa, L"yehaa.png");
    LoadPicture(m_pBmpClean, L"clean.png");
    LoadPicture(m_pBmpSettings, L"settings.png");
    LoadPicture(m_pBmpBack, L"back.png");
    LoadPicture(m_pBmpTimeUp, L"timeup.png");
    LoadPicture(m_pBmpPlayAgain, L"playAgain.png");
    LoadPicture(m_pBmpBallStart, L"ballStart.png");
    LoadPicture(m_pBmpTarget, L"target.png");
    LoadPicture(m_pBmpCheckMark, L"check_mark.png");
    LoadPicture(m_pBmpCheckUnmark, L"check_unmark.png");
    LoadPicture(m_pBmpScore, L"score.png");
    LoadPicture(m_pBmpHighScore, L"HighScore.png");

    m_audioPlay.AudioPlayerOpen();

    const int attributes = BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE;
    // The sprite takes its size from the picture, so the pictures must be loaded by now.
    Create_BOB(&m_bobBallStart, 0, 0, WidthOf(m_pBmpBallStart), HeightOf(m_pBmpBallStart), 1, attributes, 0, 0, 8);
    Load_Frame_BOB(&m_bobBallStart, m_pBmpBallStart, 0);
    Create_BOB(&m_bobTarget, 0, 0, WidthOf(m_pBmpTarget), HeightOf(m_pBmpTarget), 1, attributes, 0, 0, 8);
    Load_Frame_BOB(&m_bobTarget, m_pBmpTarget, 0);

    // Comes last because it positions m_bobBallStart, which Create_BOB has just set up at (0, 0).
    GoToGameMain();
    return 1;
}

// m_nBonusShot is not reset: CheckX2 writes it in the same step that turns m_bX2 on, and until
// then CheckX3 can only clear flags that are already false.
void SwishmoGame::GoToGameMain() {
    // While this is false DrawTime shows a fixed 90.00 and adds nothing to m_llElapsed.
    m_bClockRunning = false;
    m_nGameState = 1;
    int spot = DrawStartSpot();

    m_bPlayAgainPressed = false;
    m_bBackPressed = false;
    m_bClockPaused = false;
    for (bool& pressed : m_bBgPressed) pressed = false;
    m_bAiming = false;
    m_bX2 = false;
    m_bX3 = false;
    m_bShowWow = false;
    m_bShowYehaa = false;
    m_bShowClean = false;
    m_bSettingsPressed = false;
    m_nScore = 0;
    m_nShotCount = 0;
    m_nWowFrames = 0;
    m_nYehaaFrames = 0;
    m_nCleanFrames = 0;
    m_llElapsed = 0;
    m_nLastScoredShot = -2;

    // Balls left from the last round would otherwise go on flying and score in the new one.
    m_ballList.RemoveAll(true);
    PlaceAtStartSpot(m_bobBallStart, spot);
}

// Releases nothing; the destructor does that.
int SwishmoGame::Game_ShutDown() { return 1; }

// Sprite records: creation, frames, visibility, placement, drawing on pDestCanvas, and PtInRect.

#include "gfxlib.h"

// Keeps sprite records whose frame slots point to host bitmaps, and draws the current one on this
// shared canvas, which must be assigned before a visible sprite can be drawn. Create_BOB has to
// come first, as it empties the slots that Load_Frame_BOB then fills. Positions are held as floats
// and truncated to whole pixels on drawing. A hidden sprite reports success without touching the
// canvas.
Host::Graphics::Canvas* pDestCanvas = nullptr;

BOB::BOB() = default;
// Releases no frames or sequences; Destroy_BOB does that, and skips the ones a clone shares.
BOB::~BOB() = default;

int Create_BOB(BOB* bob, int x, int y, int width, int height, int num_frames, int attr, int /*mem_flags*/,
               unsigned short /*color_key_value*/, int bpp) {
    bob->state = 1;
    bob->anim_done = 0;
    bob->attributes = static_cast<unsigned int>(attr);
    bob->x = static_cast<float>(x);
    bob->y = static_cast<float>(y);
    bob->vel_x = 0.0f;
    bob->vel_y = 0.0f;
    bob->width = width;
    bob->height = height;
    bob->bpp = bpp;
    bob->frame_count = num_frames;
    bob->user_count1 = bob->user_count2 = 0;
    bob->user_limit1 = bob->user_limit2 = 0;
    for (int i = 0; i < MAX_BOB_USER_SLOTS; i++) {
        bob->user_ints[i] = 0;
        bob->user_floats[i] = 0.0f;
    }
    bob->current_frame = 0;
    bob->current_anim = 0;
    bob->anim_tick = 0;
    bob->anim_pos = 0;
    // At 0 the animation steps on every Animate_BOB call, until Set_Anim_Speed_BOB sets a longer
    // wait.
    bob->anim_speed = 0;
    for (int i = 0; i < MAX_BOB_ANIMATIONS; i++) bob->anim_seqs[i] = nullptr;
    // Slots are overwritten, not released, so a sprite that still owns frames must go through
    // Destroy_BOB first.
    for (int i = 0; i < MAX_BOB_FRAMES; i++) bob->frames[i] = nullptr;
    return 1;
}

int Load_Frame_BOB(BOB* bob, Host::Graphics::Bitmap* bitmap, int frame) {
    if (!bob) return 0;
    // Destroy_BOB deletes this bitmap unless the sprite is a clone, so it must come from new. The
    // index is not checked, and a bitmap already in the slot is not deleted.
    bob->frames[frame] = bitmap;
    bob->attributes |= BOB_FRAME_SET;
    return 1;
}

// Draws the current frame with its top-left at (left, top). A visible sprite with no frame, or no
// canvas to draw on, draws nothing and reports 0.
static int DrawCurrentFrameAt(const BOB* bob, int left, int top) {
    Host::Graphics::Bitmap* frame = bob->frames[bob->current_frame];
    if (!frame || !pDestCanvas) return 0;
    Host::result r = pDestCanvas->DrawBitmap(Host::Graphics::Point(left, top), *frame);
    return Host::IsFailed(r) ? 0 : 1;
}

int Draw_BOB(BOB* bob, Host::Graphics::Bitmap* /*dest*/) {
    if (!bob) return 0;
    if (!(bob->attributes & BOB_VISIBLE)) return 1;
    return DrawCurrentFrameAt(bob, static_cast<int>(bob->x), static_cast<int>(bob->y));
}

int Draw_BOB16(BOB* bob, Host::Graphics::Bitmap* dest) { return Draw_BOB(bob, dest); }

// Centres the sprite on its position: with width 33 the half is 16, so x 100 draws from 84.
int Draw_BOB2(BOB* bob, Host::Graphics::Bitmap* /*dest*/) {
    if (!bob) return 0;
    if (!(bob->attributes & BOB_VISIBLE)) return 1;
    float halfWidth = static_cast<float>(bob->width / 2);
    float halfHeight = static_cast<float>(bob->height / 2);
    return DrawCurrentFrameAt(bob, static_cast<int>(bob->x - halfWidth), static_cast<int>(bob->y - halfHeight));
}

int Set_Pos_BOB(BOB* bob, int x, int y) {
    if (!bob) return 0;
    bob->x = static_cast<float>(x);
    bob->y = static_cast<float>(y);
    return 1;
}

int Hide_BOB(BOB* bob) {
    if (!bob) return 0;
    bob->attributes &= ~static_cast<unsigned int>(BOB_VISIBLE);
    return 1;
}

int Show_BOB(BOB* bob) {
    if (!bob) return 0;
    bob->attributes |= BOB_VISIBLE;
    return 1;
}

// The far edges count as inside: left 10 and width 20 accept x from 10 to 30.
int PtInRect(int x, int y, int left, int top, int width, int height) {
    if (x < left) return 0;
    if (x > left + width) return 0;
    if (y < top) return 0;
    if (y > top + height) return 0;
    return 1;
}

// gfxlib: the program's 2D sprite and raster library. Sprite records (BOB) and the rectangle test are
// used by the game; the raster, geometry, bitmap, clock and error-log routines are exported with it.
// Draws sprites through the global pDestCanvas (Host::Graphics); the raster routines draw into memory.
#pragma once

#include "Host/Base.h"
#include "Host/Graphics.h"

// Canvas of the frame being drawn; set by the form before each game frame, valid only during it.
extern Host::Graphics::Canvas* pDestCanvas;

// ---------------------------------------------------------------------------------------------------
// Sprite records and hit testing
// ---------------------------------------------------------------------------------------------------

// Attribute bits of BOB::attributes.
#define BOB_SINGLE_FRAME 0x0001  // Animate_BOB keeps frame 0
#define BOB_FRAME_CYCLE 0x0002   // Animate_BOB cycles frames 0..frame_count-1
#define BOB_SEQUENCES 0x0004     // Animate_BOB plays anim_seqs[current_anim]
#define BOB_PLAY_ONCE 0x0008     // with BOB_SEQUENCES: stop on the last element, set anim_done
#define BOB_VISIBLE 0x0010       // drawn only while set
#define BOB_BOUNCE 0x0020        // Move_BOB reverses velocity at the clip edges
#define BOB_WRAP 0x0040          // Move_BOB wraps round the clip rectangle (checked before BOB_BOUNCE)
#define BOB_FRAME_SET 0x0080     // set by Load_Frame_BOB
#define BOB_CLONED 0x0100        // set by Clone_BOB; Destroy_BOB then forgets instead of releasing

#define MAX_BOB_FRAMES 64
#define MAX_BOB_ANIMATIONS 16
#define MAX_BOB_USER_SLOTS 16

/// A sprite: float position and velocity, size, attribute bits, frames, sequences and user slots.
/// Fields are undefined until Create_BOB; the destructor releases nothing.
class BOB : public Host::Base::Object {
public:
    BOB();
    ~BOB() override;

    int state;                // 1 after Create_BOB; never read
    int anim_done;            // set when a play-once sequence has ended
    unsigned int attributes;  // BOB_* bits
    float x, y;               // position: top-left for Draw_BOB/Move_BOB, centre for Draw_BOB2 and physics
    float vel_x, vel_y;       // pixels per update
    int width, height;        // size in pixels
    int bpp;                  // stored, never read
    int user_count1, user_count2;
    int user_limit1, user_limit2;
    int user_ints[MAX_BOB_USER_SLOTS];
    float user_floats[MAX_BOB_USER_SLOTS];
    int current_frame;  // index into frames
    int frame_count;    // frames cycled by BOB_FRAME_CYCLE
    int current_anim;   // index into anim_seqs
    int anim_tick;      // Animate_BOB calls since the last step
    int anim_pos;       // position inside the current sequence
    int anim_speed;     // Animate_BOB calls per step
    int* anim_seqs[MAX_BOB_ANIMATIONS];               // malloc'ed, each ends with -1; null when empty
    Host::Graphics::Bitmap* frames[MAX_BOB_FRAMES];  // borrowed; null when empty
};

typedef BOB* BOB_PTR;

/// Initialises every field; mem_flags and color_key_value are ignored. Returns 1.
int Create_BOB(BOB* bob, int x, int y, int width, int height, int num_frames, int attr, int mem_flags,
               unsigned short color_key_value, int bpp);
/// frames[frame] = bitmap (borrowed) and sets BOB_FRAME_SET.
int Load_Frame_BOB(BOB* bob, Host::Graphics::Bitmap* bitmap, int frame);
/// Draws the current frame with its top-left at (x, y), truncated.
int Draw_BOB(BOB* bob, Host::Graphics::Bitmap* dest);
/// The same as Draw_BOB.
int Draw_BOB16(BOB* bob, Host::Graphics::Bitmap* dest);
/// Draws the current frame centred on (x, y).
int Draw_BOB2(BOB* bob, Host::Graphics::Bitmap* dest);
int Set_Pos_BOB(BOB* bob, int x, int y);
int Hide_BOB(BOB* bob);
int Show_BOB(BOB* bob);
/// 1 when left <= x <= left + width and top <= y <= top + height.
int PtInRect(int x, int y, int left, int top, int width, int height);

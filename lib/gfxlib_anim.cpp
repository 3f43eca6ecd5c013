// Sprite operations beyond drawing: frame and sequence animation, motion with wrap or bounce at the
// clip rectangle, shrunken-box collision, cloning and destruction.

#include <cstdlib>

#include "gfxlib.h"

int Load_Animation_BOB(BOB* bob, int anim_index, int num_frames, int* sequence) {
    if (!bob) return 0;
    int* copy = static_cast<int*>(std::malloc(static_cast<size_t>(num_frames + 1) * sizeof(int)));
    bob->anim_seqs[anim_index] = copy;
    if (!copy) return 0;
    for (int i = 0; i < num_frames; i++) copy[i] = sequence[i];
    copy[num_frames] = -1;
    return 1;
}

// Scaled drawing is not provided: only a hidden sprite counts as done.
static int DrawScaledNothing(BOB* bob) {
    if (!bob) return 0;
    return (bob->attributes & BOB_VISIBLE) ? 0 : 1;
}

int Draw_Scaled_BOB(BOB* bob, int, int, Host::Graphics::Bitmap*) { return DrawScaledNothing(bob); }
int Draw_Scaled_BOB16(BOB* bob, int, int, Host::Graphics::Bitmap*) { return DrawScaledNothing(bob); }

// One step of the current sequence; at its end marker it wraps, or stays on its last frame when the
// sequence plays once. A missing or empty sequence has no frame to show and changes nothing (stepping
// it would read past its end marker).
static void StepSequence(BOB* bob) {
    const int* sequence = bob->anim_seqs[bob->current_anim];
    if (!sequence || sequence[0] == -1) return;
    bob->anim_pos += 1;
    bob->current_frame = sequence[bob->anim_pos];
    if (bob->current_frame != -1) return;
    if (bob->attributes & BOB_PLAY_ONCE) {
        bob->anim_pos -= 1;
        bob->anim_done = 1;
        bob->current_frame = sequence[bob->anim_pos];
    } else {
        bob->anim_pos = 0;
        bob->current_frame = sequence[0];
    }
}

// Counts one call; true when anim_speed calls have passed and the animation steps.
static bool TickDue(BOB* bob) {
    bob->anim_tick += 1;
    if (bob->anim_tick < bob->anim_speed) return false;
    bob->anim_tick = 0;
    return true;
}

int Animate_BOB(BOB* bob) {
    if (!bob) return 0;
    if (bob->attributes & BOB_SINGLE_FRAME) {
        bob->current_frame = 0;
    } else if (bob->attributes & BOB_FRAME_CYCLE) {
        if (TickDue(bob)) {
            bob->current_frame += 1;
            if (bob->current_frame >= bob->frame_count) bob->current_frame = 0;
        }
    } else if (bob->attributes & BOB_SEQUENCES) {
        if (TickDue(bob)) StepSequence(bob);
    }
    return 1;
}

int Move_BOB(BOB* bob) {
    if (!bob) return 0;
    bob->x += bob->vel_x;
    bob->y += bob->vel_y;
    if (bob->attributes & BOB_WRAP) {
        if (bob->x > static_cast<float>(max_clip_x))
            bob->x = static_cast<float>(min_clip_x - bob->width);
        else if (bob->x < static_cast<float>(min_clip_x - bob->width))
            bob->x = static_cast<float>(max_clip_x);
        if (bob->y > static_cast<float>(max_clip_y))
            bob->y = static_cast<float>(min_clip_y - bob->height);
        else if (bob->y < static_cast<float>(min_clip_y - bob->height))
            bob->y = static_cast<float>(max_clip_y);
    } else if (bob->attributes & BOB_BOUNCE) {
        if (bob->x > static_cast<float>(max_clip_x - bob->width) || bob->x < static_cast<float>(min_clip_x))
            bob->vel_x = -bob->vel_x;
        if (bob->y > static_cast<float>(max_clip_y - bob->height) || bob->y < static_cast<float>(min_clip_y))
            bob->vel_y = -bob->vel_y;
    }
    return 1;
}

int Scroll_BOB() { return 1; }

int Set_Vel_BOB(BOB* bob, int vx, int vy) {
    if (!bob) return 0;
    bob->vel_x = static_cast<float>(vx);
    bob->vel_y = static_cast<float>(vy);
    return 1;
}

int Set_Anim_Speed_BOB(BOB* bob, int speed) {
    if (!bob) return 0;
    bob->anim_speed = speed;
    return 1;
}

int Set_Animation_BOB(BOB* bob, int anim_index) {
    if (!bob) return 0;
    bob->current_anim = anim_index;
    bob->anim_pos = 0;
    return 1;
}

int Clone_BOB(BOB* source, BOB* dest) {
    if (!source || !dest || source == dest) return 0;
    *dest = *source;
    dest->attributes |= BOB_CLONED;
    return 1;
}

int Destroy_BOB(BOB* bob) {
    if (!bob) return 0;
    bool owns = !(bob->attributes & BOB_CLONED);
    for (int i = 0; i < MAX_BOB_FRAMES; i++) {
        if (owns) delete bob->frames[i];
        bob->frames[i] = nullptr;
    }
    for (int i = 0; i < MAX_BOB_ANIMATIONS; i++) {
        if (owns) std::free(bob->anim_seqs[i]);
        bob->anim_seqs[i] = nullptr;
    }
    return 1;
}

// Top-left corner moved by the reduced half-size, truncated: (x + r) in float, then to int.
static int ReferenceX(const BOB* bob, int r) { return static_cast<int>(bob->x + static_cast<float>(r)); }
static int ReferenceY(const BOB* bob, int r) { return static_cast<int>(bob->y + static_cast<float>(r)); }

int Collision_BOBS(BOB* bob1, BOB* bob2) {
    if (!bob1 || !bob2) return 0;
    int rx1 = (bob1->width >> 1) - (bob1->width >> 3);
    int ry1 = (bob1->height >> 1) - (bob1->height >> 3);
    int rx2 = (bob2->width >> 1) - (bob2->width >> 3);
    int ry2 = (bob2->height >> 1) - (bob2->height >> 3);
    int dx = ReferenceX(bob1, rx1) - ReferenceX(bob2, rx2);
    if (dx < 0) dx = -dx;
    if (dx >= rx1 + rx2) return 0;
    int dy = ReferenceY(bob1, ry1) - ReferenceY(bob2, ry2);
    if (dy < 0) dy = -dy;
    return dy < ry1 + ry2 ? 1 : 0;
}

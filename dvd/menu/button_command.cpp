// The navigation command of a menu button: a direct jump to its target, or a link through
// a chain that first plays the page's outro or a transition page.
#include "dvd/menu/menu_scene.h"

namespace pelvor {
namespace {

// Every link form sets GPRM 6 to 1 before linking.
constexpr unsigned kButtonLinkGprm = 6;
constexpr std::uint16_t kButtonLinkGprmValue = 1;
// The menu chain that resumes playback.
constexpr std::uint16_t kResumeMenuPgc = 2;
// The link instruction LinkTailPGC of a set-stream command.
constexpr unsigned kLinkTailPgcInstruction = 13;
// A sub-picture stream number with its display flag, and the number that hides subtitles.
constexpr int kSubtitleDisplayFlag = 64;
constexpr int kSubtitlesOff = 62;

class ButtonCommandBuilder {
public:
    ButtonCommandBuilder(TMenu_Button& button, TMenu_Scene& page, std::uint16_t& CurPGC_Id)
        : B(button), P(page), Pages(page.Scenes()), Cur(CurPGC_Id),
          // A title or chapter number: 16 bits, so chapter 256 and later stay right.
          N(static_cast<std::uint16_t>(button.param() + 1)) {}

    void Build() {
        if (B.tx_type() != TX_NONE && B.tx_type() != TX_SCENE_OUTRO && B.tx_type() != TX_CUSTOM)
            return;
        switch (B.location()) {
        case ML_PLAY_EPISODE:
            return PlayEpisode();
        case ML_PLAY_CHAPTER:
            return PlayChapter();
        case ML_SET_AUD:
            return SetAudio();
        case ML_SET_STT:
            return SetSubtitle(B.param() + kSubtitleDisplayFlag);
        case ML_RESET_STT:
            return SetSubtitle(kSubtitlesOff);
        case ML_RESUME:
            return Resume();
        case ML_BACK:
            return Back();
        case ML_NEXT:
            return GoSibling(P.next_page());
        case ML_PREV:
            return GoSibling(P.prev_page());
        case ML_GO_CHAPTER_MENU:
            return GoMenu(ChapterMenuPgc());
        case ML_GO_SETTINGS_MENU:
            return GoMenu(SettingsMenuPgc());
        case ML_PLAY_ALL:
            return PlayAll(Link(&P, MNUP_NONE, PGCA_PLAYALL, 0));
        case ML_LOOP_PLAY_ALL:
            return PlayAll(Link(&P, MNUP_NONE, PGCA_LOOP_PLAY_ALL, 0));
        case ML_GO_TITLE_MENU:
            return PlayAll(P.style() == MNUS_TITLE ? P.PGC_List.Get_PGC_Number(MNUP_MAIN)
                                                   : Link(&P, MNUP_NONE, PGCA_JUMPTOTITLEMENU, 0));
        default:
            return;
        }
    }

private:
    // --- chains -----------------------------------------------------------------------
    std::uint16_t Link(TMenu_Scene* Q, EMenuPart part, EPGCAction action, std::uint16_t target) {
        const TInternal_PGC* chain = Q->PGC_List.Get_Link_PGC(part, action, target, Cur);
        return chain ? chain->PGC_Number() : 0;
    }
    static std::uint16_t MainOf(const TMenu_Scene& Q) {
        return Q.PGC_List.Get_PGC_Number(MNUP_MAIN);
    }
    static std::uint16_t EntryOf(const TMenu_Scene& Q) {
        const std::uint16_t intro = Q.PGC_List.Get_PGC_Number(MNUP_INTRO);
        return intro ? intro : MainOf(Q);
    }
    TMenu_Scene* PageOf(EMenuStyle style, std::int32_t tag) const {
        return Pages ? Pages->get_page(style, tag) : nullptr;
    }
    TMenu_Scene* TransitionPage() const { return PageOf(MNUS_TRANSITION, B.tx_index()); }
    // The chain the transition passes through on its way to target: the page's own outro,
    // or the main part of the transition page (referenced); 0 for none.
    std::uint16_t Passage(EPGCAction action, std::uint16_t target) {
        if (B.tx_type() == TX_SCENE_OUTRO) return Link(&P, MNUP_OUTRO, action, target);
        if (B.tx_type() != TX_CUSTOM) return 0;
        TMenu_Scene* T = TransitionPage();
        if (!T) return 0;
        T->AddRef();
        return Link(T, MNUP_MAIN, action, target);
    }
    int ResumeOrBack() const { return P.buttons.Button_Index({ML_RESUME, ML_BACK}); }

    // --- command forms ------------------------------------------------------------------
    void LinkPgc(std::uint16_t n) {
        VmSetGPRM_Value_LinkPGCN(B.Command, kButtonLinkGprmValue, kButtonLinkGprm, SET_MOV, n);
    }
    void HighlightAndLink(int button, std::uint16_t n) {
        VmSetHL_BTNN_LinkPGCN(B.Command, static_cast<unsigned>(button), n);
    }
    void Exit() { VmExit(B.Command, CMP_NONE, 0, 0); }
    void TitleMenu() { VmJumpSS_VMGM_TitleMenu(B.Command, 0, CMP_NONE, 0); }
    void Chapter(std::uint16_t c) { VmJumpVTS_PTT(B.Command, c, 1, 0, CMP_NONE, 0); }
    void AudioThenTail(int button) {
        VmSetSTN_LinkSIns(B.Command, true, false, false, AudioStream(), 0, 0,
                          kLinkTailPgcInstruction, static_cast<unsigned>(button));
    }
    void AudioThenLink(std::uint16_t n) {
        VmSetSTN_LinkPGCN(B.Command, true, false, false, AudioStream(), 0, 0, n);
    }
    void SubtitleThenTail(int s, int button) {
        VmSetSTN_LinkSIns(B.Command, false, true, false, 0, static_cast<unsigned>(s), 0,
                          kLinkTailPgcInstruction, static_cast<unsigned>(button));
    }
    void SubtitleThenLink(int s, std::uint16_t n) {
        VmSetSTN_LinkPGCN(B.Command, false, true, false, 0, static_cast<unsigned>(s), 0, n);
    }
    unsigned AudioStream() const { return static_cast<unsigned>(B.param()); }

    // --- roles --------------------------------------------------------------------------
    void PlayEpisode() {
        // Without its transition page the button still starts its title.
        const std::uint16_t x = Passage(PGCA_LINKTITLE, N);
        LinkPgc(x ? x : Link(&P, MNUP_NONE, PGCA_LINKTITLE, N));
    }

    void PlayChapter() {
        if (const std::uint16_t x = Passage(PGCA_LINKCHAPTER, N)) return LinkPgc(x);
        Chapter(N);
    }

    void SetAudio() {
        // Choosing an audio stream leads on to the subtitle menu when there is one.
        std::uint16_t a = Pages ? Pages->stt_settings_PGC : 0;
        if (B.tx_type() != TX_NONE) {
            if (a == 0) a = MainOf(P);
            a = Passage(PGCA_LINKPGC, a);
        }
        if (a) return AudioThenLink(a);
        AudioThenTail(ResumeOrBack());
    }

    void SetSubtitle(int s) {
        const int b = ResumeOrBack();
        if (const std::uint16_t x = Passage(PGCA_LINKPGC, MainOf(P))) return SubtitleThenLink(s, x);
        SubtitleThenTail(s, b);
    }

    void Resume() {
        const std::uint16_t x = Passage(PGCA_LINKPGC, kResumeMenuPgc);
        LinkPgc(x ? x : kResumeMenuPgc);
    }

    void Back() {
        std::uint16_t g = 1;
        int h = 1;
        if (P.style() == MNUS_ROOT) {
            g = Link(&P, MNUP_NONE, PGCA_JUMPTOTITLEMENU, 0);
            h = 0;
        } else if (P.style() == MNUS_TITLE) {
            g = MainOf(P);
            h = 0;
        } else if (TMenu_Scene* R = PageOf(MNUS_ROOT, 0)) {
            R->AddRef();
            g = Link(R, MNUP_MAIN, PGCA_LINKPGC, 0);
            h = R->buttons.Button_Index({ML_RESUME, ML_PLAY_CHAPTER});
        }
        // Only the own outro and the direct jump highlight the button to return to.
        const std::uint16_t x = Passage(PGCA_LINKPGC, g);
        if (x && B.tx_type() == TX_SCENE_OUTRO) return h ? HighlightAndLink(h, x) : LinkPgc(x);
        if (x) return LinkPgc(x);
        if (g == 0) return Exit();
        if (h && B.tx_type() != TX_CUSTOM) return HighlightAndLink(h, g);
        LinkPgc(g);
    }

    void GoSibling(TMenu_Scene* Q) {
        if (!Q) return;
        Q->AddRef();
        const int h = Q->buttons.Button_Index(
            {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT, ML_RESET_STT});
        const std::uint16_t g = MainOf(*Q);
        const std::uint16_t x = Passage(PGCA_LINKPGC, g);
        HighlightAndLink(h, x ? x : g);
    }

    std::uint16_t ChapterMenuPgc() {
        TMenu_Scene* C = PageOf(MNUS_CHAPTER, 0);
        if (!C) return 1;
        C->AddRef();
        return EntryOf(*C);
    }

    std::uint16_t SettingsMenuPgc() {
        if (Pages && Pages->aud_settings_PGC) return Pages->aud_settings_PGC;
        if (Pages && Pages->stt_settings_PGC) return Pages->stt_settings_PGC;
        TMenu_Scene* S = PageOf(MNUS_SETTINGS, 0);
        if (!S) return 1;
        S->AddRef();
        return EntryOf(*S);
    }

    void GoMenu(std::uint16_t g) {
        const std::uint16_t x = Passage(PGCA_LINKPGC, g);
        LinkPgc(x ? x : g);
    }

    void PlayAll(std::uint16_t g) {
        if (B.tx_type() == TX_NONE) return g ? LinkPgc(g) : TitleMenu();
        const std::uint16_t x = Passage(PGCA_LINKPGC, g);
        if (x) return LinkPgc(x);
        if (g == 0) return Exit();
        LinkPgc(g);
    }

    TMenu_Button& B;
    TMenu_Scene& P;
    TMenu_Scenes* const Pages;
    std::uint16_t& Cur;
    const std::uint16_t N;
};

} // namespace

void TMenu_Button::SetCommand(std::uint16_t& CurPGC_Id) {
    if (TMenu_Scene* page = parent_video_scene())
        ButtonCommandBuilder(*this, *page, CurPGC_Id).Build();
}

} // namespace pelvor

#pragma once

#include "gui/widgets/PopupDialog.h"

// Asks whether to reset the work timer: in a narrow board a single "Reset?" button, otherwise
// "Reset timer?" with "Yes" and "No". Accepted means reset.
class ResetTimerDialog : public PopupDialog {
    Q_OBJECT
public:
    enum class Form {
        Small,
        Full
    };

    // Boards with fewer than this many avatars in their longest row get the small form.
    static constexpr int fullFormMinUserCount = 5;
    static Form formFor(int maxUserCount) { return maxUserCount < fullFormMinUserCount ? Form::Small : Form::Full; }

    ResetTimerDialog(Form form, QWidget* anchor);

    Form form() const { return m_form; }

private:
    Form m_form;
};

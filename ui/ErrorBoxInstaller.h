#pragma once

// Makes MessageDlg the error box of the layers below the window (SetErrorBox),
// so that a communicator's showErrors reaches the user through the modal seam.
void installErrorBox();

#pragma once

class oak_winctrl;

// Files and folders dropped on the window are added as the Add dialog adds them: the media
// files among them (folders searched through) go through oak_winctrl::addPaths.
void acceptFileDrops(oak_winctrl *window);

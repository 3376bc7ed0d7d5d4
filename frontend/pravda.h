// The newspaper ("pravda"): a page of the pilot's campaign year with a face,
// the date, the weather, three news pieces and the year's main article.
#pragma once

bool frontend_pravda();  // true when the newspaper was accepted (Enter)
void frontend_pravda_page();

#pragma once

// What a screen asks of the review prompt at an occasion (a confirmed
// transfer, a queued upload): it counts the occasion and answers whether the
// review sheet was requested.
class CReviewPrompt {
public:
    virtual ~CReviewPrompt() = default;
    virtual bool askForReview() = 0;
};

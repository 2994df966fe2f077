#!/usr/bin/env bash
# Writes the e-mail fixtures by hand, encoding with coreutils' base64 and glibc's
# iconv as a mail client would: an RFC 2047 encoded subject and sender, a
# multipart/alternative message with a Latin-1 quoted-printable text part and an
# attached text file, a two-message mbox, and a news article (its "Path" header
# first, as news servers write it).
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.eml ./*.mbox ./*.news

subject=$(printf 'Grüße aus Köln' | base64 -w0)
sender=$(printf 'Jürgen Müller' | base64 -w0)
cat > plain.eml <<MAIL
From: =?UTF-8?B?$sender?= <juergen@example.org>
To: Anna <anna@example.org>
Subject: =?UTF-8?B?$subject?=
Date: Tue, 12 Mar 2024 09:05:30 +0200
Message-ID: <plain-1@example.org>
MIME-Version: 1.0
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: 8bit

Hallo Anna,
die Grüße kommen pünktlich.
MAIL

attachment=$(printf 'attached notes, not the body\n' | base64 -w0)
{
    cat <<'MAIL'
From: Rosa Luz <rosa@example.org>
To: team@example.org
Subject: Quarterly figures
Date: Fri, 01 Nov 2024 17:45:00 -0500
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="outer"

--outer
Content-Type: multipart/alternative; boundary="inner"

--inner
Content-Type: text/plain; charset=ISO-8859-1
Content-Transfer-Encoding: quoted-printable

MAIL
    printf 'Caf=E9 budget approved.\n'
    cat <<MAIL

--inner
Content-Type: text/html; charset=UTF-8

<p>Café budget approved.</p>
--inner--

--outer
Content-Type: text/plain; name="notes.txt"
Content-Disposition: attachment; filename="notes.txt"
Content-Transfer-Encoding: base64

$attachment
--outer--
MAIL
} > multipart.eml

cat > first.mbox <<'MAIL'
From alice@example.org Mon Jan  8 10:00:00 2024
From: Alice <alice@example.org>
Subject: First in the box
Date: Mon, 08 Jan 2024 10:00:00 +0000

The first message.

From bob@example.org Tue Jan  9 11:00:00 2024
From: Bob <bob@example.org>
Subject: Second in the box
Date: Tue, 09 Jan 2024 11:00:00 +0000

The second message.
MAIL

cat > article.news <<'MAIL'
Path: news.example.org!not-for-mail
From: Kai Berger <kai@example.org>
Newsgroups: velmora.test.tides,velmora.test.coast
Subject: Spring tide tables posted
Date: Wed, 03 Apr 2024 08:30:00 +0100
Message-ID: <tides-1@example.org>
MIME-Version: 1.0
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: 8bit

The spring tables are up on the harbour board.
MAIL

#!/usr/bin/env bash
# Writes the markup fixtures by hand, one small document per format and feature:
# Markdown with and without a YAML front matter, reStructuredText with
# bibliographic fields and with two top-level sections, Org, txt2tags with and
# without a header, setext, MagicPoint, enriched and richtext mail text, and
# RealText.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.md ./*.rst ./*.org ./*.t2t ./*.etx ./*.mgp ./*.enriched ./*.rtx ./*.rt

cat > article.md <<'TEXT'
---
title: "Tides of the North Sea"
author: [Ines Brandt, "Ola Nygård"]
date: 2024-05-17
lang: de-DE
description: A short field report
tags:
  - tides
  - 'coast'
layout: post # read by site generators only
---

# A heading that is not the title

Low water came *early*, with **strong** wind and `code` in between.
See [the gauge](https://example.org/gauge "not shown") and ![a buoy](buoy.png).

<div class="aside">
HTML blocks are markup.
</div>

- first item
- second item

```
tide --station=cuxhaven
```
TEXT

cat > heading.md <<'TEXT'
## Before the title

Setext Title
============

Text under the title.

# A later level-1 heading
TEXT

cat > guide.rst <<'TEXT'
=================
 The Field Guide
=================

:Author: Mira Okafor
:Date: 2023-11-02
:Copyright: 2023 Mira Okafor, CC BY 4.0
:Keywords: birds, estuaries
:Abstract: Where to watch waders
    at high tide.

Introduction
============

Read the *tide tables* and the `gauge <https://example.org/gauge>`_ first,
see :ref:`the maps <maps>` and footnote [1]_ for **details**.

.. note::
   :class: boxed

   Bring boots.

.. image:: heron.png
   :alt: A heron

A literal block follows::

    watch --birds

.. a comment that is no text
   spanning two lines

.. [1] The footnote's text.

----

Methods
=======

Count ``every`` bird.
TEXT

cat > sections.rst <<'TEXT'
First section
=============

Some text.

Second section
==============

More text.
TEXT

cat > notes.org <<'TEXT'
#+TITLE: Garden Notes
#+AUTHOR: Tomas Reyes
#+DATE: <2024-04-02 Tue>
#+LANGUAGE: es
#+KEYWORDS: garden compost
#+DESCRIPTION: What grew this spring
#+OPTIONS: toc:nil

* TODO [#A] Sow the beans :outdoor:
  SCHEDULED: <2024-04-10 Wed>
  :PROPERTIES:
  :CUSTOM_ID: beans
  :END:
Plant them *deep* and water /daily/, see [[https://example.org/beans][the bean guide]].
- [X] buy seeds
- dig =beds=

# a comment line
#+BEGIN_COMMENT
A comment block.
#+END_COMMENT
| crop  | rows |
|-------+------|
| beans | 4    |
#+BEGIN_SRC sh
water --all
#+END_SRC
TEXT

cat > manual.t2t <<'TEXT'
The Lantern Manual
Ada Lindqvist
2022-08-30

%! Target : html
% a comment line
= Lighting =

Turn the **knob** //slowly// and read the [manual page https://example.org/lantern].
- check the ``wick``
--------------------

```
lantern --on
```
TEXT

cat > noheader.t2t <<'TEXT'

Body text only, no header.
TEXT

cat > readme.etx <<'TEXT'
Harbour Notes
=============

  Boats leave at **dawn** and return ~late~.

Subhead
-------

  Ask for the _harbour master_.
$$
Anything after the end mark.
TEXT

cat > talk.mgp <<'TEXT'
%% a MagicPoint comment
%deffont "standard" xfont "helvetica-medium-r"
%page
%center, size 7
Ocean Currents

%page
%size 4
Warm water moves north
# a commented line
Cold water sinks
TEXT

cat > letter.enriched <<'TEXT'
Content-less text with <bold>bold</bold> words,
one line broken by a single newline.

A <<literal> bracket and <color><param>red</param>red text</color>.
<nofill>kept
lines</nofill>
TEXT

cat > memo.rtx <<'TEXT'
<bold>Memo</bold><nl>
This line is joined
to this one.<nl><nl>A <lt>tag<gt> written out.
<comment>hidden note</comment>Last words.
TEXT

cat > caption.rt <<'TEXT'
<window type="generic" duration="10">
<font size="+2">Harbour</font> &amp; lights<br/>
<time begin="3"/>Second &lt;line&gt;
</window>
TEXT

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ja_JP">
<context>
    <name>Placeholders</name>
    <message>
        <source>例示用のサイト</source>
        <translation>Example Site</translation>
    </message>
    <message>
        <source>文書や説明の中で例として自由に使えるように用意された、例示専用のドメインです。誰でも事前の許可なしに使えます。</source>
        <translatorcomment>Short enough to end inside the page.</translatorcomment>
        <translation>Reserved for examples in documents.</translation>
    </message>
    <message>
        <source>http://www.example.com/images/card.png</source>
        <translatorcomment>Short enough to end inside the page.</translatorcomment>
        <translation>http://www.example.com/card.png</translation>
    </message>
    <message>
        <source>例示用ドメイン</source>
        <translation>Example domains</translation>
    </message>
</context>
</TS>
